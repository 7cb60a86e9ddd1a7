#include "model/DatabaseLock.h"

#include "foundation/Messages.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qf::zero {

namespace {

std::string lockPath(const fl::filesystem::upath& database) {
    return database.native() + ".lock";
}

} // namespace

// Never through a link: that would create or lock a file that another folder owns, and two
// processes could lock two files.
DatabaseLock::DatabaseLock(const fl::filesystem::upath& database)
    : descriptor_(
          ::open(lockPath(database).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666)),
      owner_(::getpid()) {
    if (descriptor_ && ::flock(descriptor_.get(), LOCK_EX | LOCK_NB) == 0)
        return;
    if (errno == EWOULDBLOCK)
        alm::throwMessage<alm::database::InUse>(fl::filesystem::to_text(database));
    if (errno == ELOOP)
        alm::throwMessage<alm::database::LinkedLock>(fl::filesystem::to_text(lockPath(database)));
    throw std::system_error(errno, std::generic_category());
}

DatabaseLock::~DatabaseLock() {
    // Closing alone would leave the lock with any child that has a copy of the descriptor.
    if (!isInherited())
        ::flock(descriptor_.get(), LOCK_UN);
}

bool DatabaseLock::guards(const fl::filesystem::upath& database) const {
    struct stat own {};
    struct stat other {};
    return ::fstat(descriptor_.get(), &own) == 0 &&
           ::stat(lockPath(database).c_str(), &other) == 0 && own.st_dev == other.st_dev &&
           own.st_ino == other.st_ino;
}

bool DatabaseLock::isInherited() const {
    return ::getpid() != owner_;
}

} // namespace qf::zero
