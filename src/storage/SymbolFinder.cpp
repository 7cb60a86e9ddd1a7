/*
 * Finds files by symbol and extension in a fixed list of folders, either by testing single paths
 * or through an index of what the folders contain. The find method counts the names it has looked
 * for and switches from probe to lookUp once they pass maxProbedNames. The index is built once and
 * kept, so files created afterwards go unseen. Both ways order their results by folder, then by
 * extension.
 */
#include "storage/SymbolFinder.h"

#include "foundation/File.h"
#include "foundation/Folder.h"
#include "foundation/Text.h"

#include <algorithm>
#include <tuple>

namespace alm {

namespace {

using fl::filesystem::to_path;
using fl::i18n::to_lower;
using Texts = SymbolFinder::Texts;

/// Listing a small folder costs about as much as looking for this many names in it.
constexpr std::size_t maxProbedNames = 8;

/// The file names to look for, each once. A symbol comes from a document, so it must not be able to
/// name a hidden file or one in another folder.
Texts fileNames(const std::u16string& symbol, const Texts& extensions) {
    // The explicit length keeps the null character in the view; without it the view would end
    // after the slash.
    constexpr std::u16string_view forbidden(u"/\0", 2);
    Texts names;
    for (const auto& extension : extensions) {
        // An empty symbol gives a name such as ".x", which the test for a leading dot drops.
        auto name = symbol + u'.' + extension;
        if (!name.starts_with(u'.') && name.find_first_of(forbidden) == name.npos &&
            std::ranges::find(names, name) == names.end())
            names.push_back(std::move(name));
    }
    return names;
}

// A folder that ends in a slash gets no second one: "/" and "a.x" give "/a.x", not "//a.x".
std::u16string join(const std::u16string& folder, const std::u16string& name) {
    return folder.ends_with(u'/') ? folder + name : folder + u'/' + name;
}

// A failed check counts as not being a link.
bool isLink(const std::u16string& folder) {
    std::error_code ignored;
    return std::filesystem::is_symlink(to_path(folder), ignored);
}

// Only a denied folder reads as empty; other exceptions pass through.
std::vector<std::string> readableFiles(const std::u16string& folder) {
    try {
        return fl::filesystem::listFolder(to_path(folder)).files;
    } catch (const fl::filesystem::AccessDenied&) {
        return {};
    }
}

} // namespace

Texts SymbolFinder::find(const std::u16string& symbol, const Texts& extensions) {
    const auto names = fileNames(symbol, extensions);
    // The count adds up over calls, whatever the number of folders. With three extensions, two
    // calls make 6 and still probe; the third makes 9, which is over 8, and lists the folders. An
    // index left by findInAnyCase is used at once, however low the count.
    probedNames_ += names.size();
    return index_ || probedNames_ > maxProbedNames ? lookUp(names, Case::Exact) : probe(names);
}

Texts SymbolFinder::findInAnyCase(const std::u16string& symbol, const Texts& extensions) {
    return lookUp(fileNames(symbol, extensions), Case::Any);
}

Texts SymbolFinder::probe(const Texts& names) const {
    Texts paths;
    for (const auto& folder : *folders_) {
        for (const auto& name : names) {
            auto path = join(folder, name);
            // The folder is tested for being a link only after a file was found in it, so a miss
            // does not cost that second check.
            if (fl::filesystem::FileStamp::of(to_path(path)) && !isLink(folder))
                paths.push_back(std::move(path));
        }
    }
    return paths;
}

Texts SymbolFinder::lookUp(const Texts& names, Case letterCase) {
    if (!index_)
        index_ = listFolders();

    // Folder, place of the extension, file name: the order of the result.
    std::vector<std::tuple<std::size_t, std::size_t, std::u16string>> matches;
    for (std::size_t place = 0; place < names.size(); ++place) {
        const auto& name = names[place];
        const auto extension = name.substr(name.rfind(u'.'));
        for (auto [next, end] = index_->equal_range(to_lower(name)); next != end; ++next) {
            const auto& file = next->second;
            // Case::Any relaxes the symbol but not the extension: for "foo.x" it takes "Foo.x" and
            // refuses "foo.X". So extensions that differ only in case do not report the same file
            // twice.
            if (letterCase == Case::Any ? file.name.ends_with(extension) : file.name == name)
                matches.emplace_back(file.folder, place, file.name);
        }
    }
    // Equal keys leave the index in no fixed order, and the loop above goes by extension first.
    // Sorting puts a match in folder 0 with extension 1 before one in folder 1 with extension 0.
    std::ranges::sort(matches);

    Texts paths;
    for (const auto& [folder, place, name] : matches)
        paths.push_back(join((*folders_)[folder], name));
    return paths;
}

SymbolFinder::Index SymbolFinder::listFolders() const {
    Index index;
    for (std::size_t folder = 0; folder < folders_->size(); ++folder) {
        for (const auto& file : readableFiles((*folders_)[folder])) {
            auto name = fl::i18n::to_ustring(file);
            // The key must be made before the next statement moves the name away. A name that
            // occurs in several folders gets an entry for each.
            auto key = to_lower(name);
            index.emplace(std::move(key), File{folder, std::move(name)});
        }
    }
    return index;
}

} // namespace alm
