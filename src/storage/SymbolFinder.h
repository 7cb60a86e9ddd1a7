#pragma once

#include "storage/SearchPathService.h"

#include <optional>
#include <unordered_map>

namespace alm {

/// Finds the files that a symbol names in a list of folders. For one thread and one run.
///
/// The first few symbols are looked for by name in each folder. After that every folder is listed
/// once, so a run with thousands of symbols does not pay for folders times symbols.
class SymbolFinder {
public:
    using Texts = ISearchPathService::Texts;

    explicit SymbolFinder(std::shared_ptr<const Texts> folders) : folders_(std::move(folders)) {}

    /// In the order of the folders; within a folder, in the order of the extensions. Finds no
    /// symbolic link, and nothing in a folder that is one or cannot be read.
    Texts find(const std::u16string& symbol, const Texts& extensions);
    /// The same, whatever the letter case of the symbol. Always lists the folders.
    Texts findInAnyCase(const std::u16string& symbol, const Texts& extensions);

private:
    enum class Case { Exact, Any };

    struct File {
        std::size_t folder;
        std::u16string name;
    };
    /// By lower-case name.
    using Index = std::unordered_multimap<std::u16string, File>;

    Texts probe(const Texts& names) const;
    Texts lookUp(const Texts& names, Case letterCase);
    Index listFolders() const;

    std::shared_ptr<const Texts> folders_;
    std::size_t probedNames_ = 0;
    std::optional<Index> index_;
};

} // namespace alm
