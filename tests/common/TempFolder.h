#pragma once

#include "foundation/Path.h"

namespace alm::test {

/// A fresh folder that is removed with the object. Addresses are relative to it.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    ~TempFolder();

    const fl::filesystem::upath& root() const { return root_; }
    /// The absolute path of an address, as the service takes it.
    std::u16string path(const std::string& address) const;

    /// Both create the folders that are missing.
    void write(const std::string& address, std::string_view content) const;
    void move(const std::string& from, const std::string& to) const;
    /// Removes a file, or a folder with all that is in it.
    void remove(const std::string& address) const;
    std::string read(const std::string& address) const;

private:
    fl::filesystem::upath root_;
};

} // namespace alm::test
