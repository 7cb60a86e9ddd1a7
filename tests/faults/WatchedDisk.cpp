/*
 * Registers a copy of SQLite's default file system as the new default, with its own open(). That
 * call gives each opened file a table of methods in which write, truncate and sync first ask the
 * living WatchedDisk. One disk at a time can be in place, because it is reached through a global
 * pointer.
 */
#include "WatchedDisk.h"

#include <sqlite3.h>

#include <map>

namespace alm::test {

namespace {

/// The real operations of one kind of file, with some replaced.
struct Methods : sqlite3_io_methods {
    const sqlite3_io_methods* real;
};

/// Kept behind the real file's own state, which is all that the real operations see.
struct Kind {
    bool isDatabase;
};

WatchedDisk* disk = nullptr;
sqlite3_vfs* realVfs = nullptr;
sqlite3_vfs watchedVfs;

bool allowed() {
    return !disk || disk->allow();
}

const sqlite3_io_methods& real(sqlite3_file* file) {
    // Holds for files that open() below has given a Methods table.
    return *static_cast<const Methods*>(file->pMethods)->real;
}

int write(sqlite3_file* file, const void* bytes, int size, sqlite3_int64 offset) {
    // The first half is written before anyone is asked, so a kill or a refusal leaves a torn
    // write: 2048 bytes of a 4096-byte page.
    real(file).xWrite(file, bytes, size / 2, offset);
    return allowed() ? real(file).xWrite(file, bytes, size, offset) : SQLITE_FULL;
}

int truncate(sqlite3_file* file, sqlite3_int64 size) {
    return allowed() ? real(file).xTruncate(file, size) : SQLITE_IOERR_TRUNCATE;
}

Kind& kind(sqlite3_file* file) {
    return *reinterpret_cast<Kind*>(reinterpret_cast<char*>(file) + realVfs->szOsFile);
}

int sync(sqlite3_file* file, int) {
    if (disk && kind(file).isDatabase)
        disk->atFileSync();
    return allowed() ? SQLITE_OK : SQLITE_IOERR_FSYNC;
}

int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    // Map nodes do not move, so the tables that files point to stay valid when another kind is
    // added.
    static std::map<const sqlite3_io_methods*, Methods> methodsByKind;

    const int result = realVfs->xOpen(realVfs, name, file, flags, outFlags);
    kind(file).isDatabase = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    // Without methods the file was not opened, and there is nothing to replace.
    if (file->pMethods) {
        Methods& methods = methodsByKind[file->pMethods];
        methods = {*file->pMethods, file->pMethods};
        methods.xWrite = write;
        methods.xTruncate = truncate;
        methods.xSync = sync;
        file->pMethods = &methods;
    }
    return result;
}

} // namespace

WatchedDisk::WatchedDisk() {
    disk = this;
    realVfs = sqlite3_vfs_find(nullptr);
    watchedVfs = *realVfs;
    watchedVfs.zName = "watched";
    // Makes room for the Kind that kind() finds behind the real state.
    watchedVfs.szOsFile = realVfs->szOsFile + static_cast<int>(sizeof(Kind));
    watchedVfs.xOpen = open;
    sqlite3_vfs_register(&watchedVfs, /*makeDefault=*/1);
}

WatchedDisk::~WatchedDisk() {
    sqlite3_vfs_unregister(&watchedVfs);
    sqlite3_vfs_register(realVfs, /*makeDefault=*/1);
    disk = nullptr;
}

} // namespace alm::test
