#pragma once

#include "services/ProjectAdapter.h"

#include <boost/signals2/connection.hpp>

namespace alm {

/// The label by which a project marks the files of its units, or of its components.
struct SoftwareClassifier {
    std::u16string category;
    std::u16string label;

    bool isComplete() const { return !category.empty() && !label.empty(); }
    bool operator==(const SoftwareClassifier&) const = default;
};

class IProjectObserver {
public:
    virtual ~IProjectObserver() = default;
    virtual boost::signals2::connection onLabelChanged(std::function<void()> listener) = 0;
};

/// The settings of an open project.
///
/// Edits of the project file arrive with the main loop's processEvents, and so do the callbacks. A
/// malformed edit is reported, and the last good settings stay.
class ProjectService {
public:
    using SharedPtr = std::shared_ptr<ProjectService>;

    static constexpr std::string_view unitClassifierKey = "SW_UNIT_CLASSIFIER";
    static constexpr std::string_view componentClassifierKey = "SW_COMPONENT_CLASSIFIER";

    /// Null unless a project is open at that root.
    static SharedPtr get(const fl::filesystem::upath& root);

    virtual ~ProjectService() = default;

    /// Answers from the current settings.
    virtual const IProjectAdapter& getAdapter() const = 0;
    virtual std::shared_ptr<IProjectObserver> getObserver() const = 0;
    /// Empty when the project sets none.
    virtual SoftwareClassifier getSoftwareClassifier(std::string_view key) const = 0;
    /// The folders of the project's own search path, absolute and lexically normal, in its order.
    /// The process's search path also holds those of the other open projects.
    virtual std::vector<std::u16string> getSearchPath() const = 0;

    virtual boost::signals2::connection
    onSoftwareClassifierChanged(std::function<void(const SharedPtr&)> listener) = 0;
    /// The adapter's storage definitions have changed: other folders are derived now.
    virtual boost::signals2::connection onStoragesChanged(std::function<void()> listener) = 0;

    /// Throws "ProjectFolderGone" once the project's folder has been moved, renamed or deleted, and
    /// from then on until the project is closed, whatever appears at its path. Its files are out of
    /// reach, so nothing may be concluded from their absence. The user is told once. Costs a stat.
    virtual void throwIfFolderGone() = 0;
};

} // namespace alm
