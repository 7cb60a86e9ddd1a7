#pragma once

#include <filesystem>

namespace alm::test {

/// Gives `file` a content of its own in place of one that it shares with its other names, as the
/// refusal of a shared database tells the user: a copy under a new name in its folder, moved over
/// it.
inline void giveOwnCopy(const std::filesystem::path& file) {
    auto own = file;
    own += ".own";
    std::filesystem::copy_file(file, own, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(own, file);
}

} // namespace alm::test
