#include "services/FolderWatches.h"

#include "foundation/Logger.h"

#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

namespace alm {

namespace {

constexpr utils::Logger logger("FileStorageObserver");

// IN_MODIFY is for a file that stays open, IN_CLOSE_WRITE for one written through a mapping.
constexpr std::uint32_t watchedEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVE;
// Without IN_MASK_ADD, renewing a watch clears its mask for a moment, and events can slip by.
constexpr std::uint32_t watchFlags = IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK | IN_MASK_ADD;

/// Empty when the queue cannot be read.
std::optional<std::string> readQueue(int inotify) {
    int size = 0;
    if (::ioctl(inotify, FIONREAD, &size) != 0)
        return std::nullopt;
    std::string bytes(size, '\0');
    if (size > 0 && TEMP_FAILURE_RETRY(::read(inotify, bytes.data(), bytes.size())) != size)
        return std::nullopt;
    return bytes;
}

FolderWatches::Event::Writer writerOf(std::uint32_t mask) {
    using enum FolderWatches::Event::Writer;
    // The kernel sends each in an event of its own, in order.
    if (mask & IN_CLOSE_WRITE)
        return Closed;
    if (mask & IN_MODIFY)
        return Wrote;
    return mask & (IN_DELETE | IN_MOVED_FROM) ? Gone : Unknown;
}

} // namespace

FolderWatches::FolderWatches(std::string rootPrefix, std::size_t limit)
    : rootPrefix_(std::move(rootPrefix)),
      limit_(limit),
      inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      process_(::getpid()) {
    if (!inotify_)
        warnOnce();
}

FolderWatches::Id FolderWatches::renew(const std::string& prefix, Id previous) {
    const Id id = add(prefix);
    if (id != previous)
        remove(prefix, previous);
    return id;
}

void FolderWatches::remove(const std::string& prefix, Id id) {
    if (watches_.erase({id, prefix}) != 0 && !isInUse(id))
        ::inotify_rm_watch(inotify_.get(), id);
}

std::vector<FolderWatches::Event> FolderWatches::takeEvents() {
    if (!inotify_)
        return {};
    // The queue is shared with the parent, which would never see what is taken from it here.
    if (::getpid() != process_) {
        inotify_ = fl::filesystem::FileDescriptor();
        watches_.clear();
        return {{Event::Kind::Overflow}};
    }
    const auto bytes = readQueue(inotify_.get());
    if (!bytes)
        return {{Event::Kind::Overflow}};

    std::vector<Event> events;
    inotify_event header;
    for (std::size_t at = 0; at < bytes->size(); at += sizeof header + header.len) {
        std::memcpy(&header, bytes->data() + at, sizeof header);
        if (header.mask & IN_Q_OVERFLOW)
            events.push_back({Event::Kind::Overflow});

        const char* name = header.len == 0 ? "" : bytes->data() + at + sizeof header;
        const bool isFolder = header.len == 0 || header.mask & IN_ISDIR;
        for (auto watch = watches_.lower_bound({header.wd, ""});
             watch != watches_.end() && watch->first == header.wd; ++watch) {
            events.push_back({isFolder ? Event::Kind::Folder : Event::Kind::File, watch->second,
                              name, writerOf(header.mask)});
        }
    }
    return events;
}

FolderWatches::Id FolderWatches::add(const std::string& prefix) {
    if (!inotify_)
        return none;
    // A trailing "/" makes the system follow a link, which only the root may be.
    const auto path = rootPrefix_ + prefix.substr(0, prefix.size() - 1);
    const Id id = ::inotify_add_watch(inotify_.get(), path.c_str(), watchedEvents | watchFlags);
    if (id == none) {
        if (errno == ENOSPC)
            warnOnce();
        return none;
    }
    if (watches_.size() >= limit_ && !isInUse(id)) {
        ::inotify_rm_watch(inotify_.get(), id);
        warnOnce();
        return none;
    }
    watches_.emplace(id, prefix);
    return id;
}

bool FolderWatches::isInUse(Id id) const {
    const auto watch = watches_.lower_bound({id, ""});
    return watch != watches_.end() && watch->first == id;
}

void FolderWatches::warnOnce() {
    if (!std::exchange(warned_, true)) {
        logger.warn("Not every folder of '{0}' can be watched; the others are scanned for changes, "
                    "which is slower. Raise fs.inotify.max_user_watches or max_user_instances.",
                    rootPrefix_);
    }
}

} // namespace alm
