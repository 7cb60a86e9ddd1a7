/*
 * Creates a uniquely named folder under the system's temporary one, resolves addresses against it,
 * and deletes it with its content on destruction.
 */
#include "common/TempFolder.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>

namespace alm::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    // Resolving symbolic links first keeps them out of the root. mkdtemp replaces the six X in
    // place, so it needs a mutable string.
    auto name = (fs::canonical(fs::temp_directory_path()) / "alm-test-XXXXXX").native();
    if (!mkdtemp(name.data()))
        throw std::system_error(errno, std::generic_category(), name);
    root_ = name;
}

TempFolder::~TempFolder() {
    // An exception must not leave the destructor, so a failed removal is ignored.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

std::u16string TempFolder::path(const std::string& address) const {
    return fl::filesystem::to_text(root_ / address);
}

void TempFolder::write(const std::string& address, std::string_view content) const {
    fs::create_directories((root_ / address).parent_path());
    std::ofstream file(root_ / address, std::ios::binary);
    // Flushing here lets a failed write of buffered bytes throw; the stream's destructor would
    // swallow it.
    if (!(file << content).flush())
        throw std::runtime_error("cannot write " + address);
}

void TempFolder::move(const std::string& from, const std::string& to) const {
    fs::create_directories((root_ / to).parent_path());
    fs::rename(root_ / from, root_ / to);
}

void TempFolder::remove(const std::string& address) const {
    fs::remove_all(root_ / address);
}

std::string TempFolder::read(const std::string& address) const {
    std::ifstream file(root_ / address, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + address);
    return {std::istreambuf_iterator<char>(file), {}};
}

} // namespace alm::test
