// The files of a virtual GenICam camera: selected by "FileSelector", opened, read and written in chunks through
// "FileAccessBuffer", closed. The user files live below the device's storage folder, so what a user uploads can be
// downloaded again after the program or the device restarts; the firmware image is the camera's own and read-only.
#include "CameraFeatures.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tzdm {

namespace {

// Exposes the virtual camera's files as one feature group that is driven by a selector.
// buildFileAccess creates the features and a shared FileAccessState, which the
// FileOperationExecute method and the selector's change hook both capture. A client selects a
// file; sets the operation, open mode, offset, length and, for a write, the buffer; then executes.
// execute dispatches to open, close, read, write or delete, and every outcome ends in finish,
// which publishes the status, the bytes transferred and the current size. User files are real
// files kept open per slot between executions, while the firmware file is an in-memory image that
// can only be opened for reading.
Engine& E() {
    return Engine::get();
}

using Dict = std::vector<std::pair<std::string, int64_t>>;

// The enumerator values double as the integer entries of the enum features, so execute and
// openFile compare getI results against them directly.
enum FileOperation : int64_t { opOpen = 0, opClose = 1, opRead = 2, opWrite = 3, opDelete = 4 };
enum FileOpenMode : int64_t { omRead = 0, omWrite = 1, omReadWrite = 2 };
enum FileStatus : int64_t { fsSuccess = 0, fsFailure = 1, fsOverflow = 2 };

// Caps the read length in read, the FileAccessLength maximum and the buffer's binary size. One
// execution therefore moves at most 4096 bytes, and a larger file takes several Read or Write
// calls with advancing offsets.
constexpr unsigned kChunk = 4096; // the largest transfer of one operation

// capacity bounds how far a write may reach from its offset; the largest capacity also becomes
// FileAccessOffset's maximum.
struct DeviceFile {
    std::string name;
    int64_t capacity;
    bool firmware; // the camera's own image: generated, read-only
};

// The indices of this table are the FileSelector values and the slots of FileAccessState::open, so
// reordering it renumbers the selector entries.
const std::vector<DeviceFile>& deviceFiles() {
    static const std::vector<DeviceFile> files = {
        {"UserFile", int64_t{1} << 20, false},
        {"UserData", int64_t{64} << 10, false},
        {"DeviceFirmware", int64_t{256} << 10, true},
    };
    return files;
}

// The firmware image: a header naming product and version, then a body that differs from device to device.
std::string firmwareImage(const DeviceModel& m) {
    // Layout: 4 magic bytes, then the version as 4 bytes (lowest byte first, from the shift loop),
    // then the product name cut or zero-padded to 56 bytes, so the body starts at byte 64.
    std::string img = "TZFW";
    for (int b = 0; b < 4; ++b) {
        img += static_cast<char>((static_cast<uint32_t>(m.firmwareVersion) >> (8 * b)) & 0xFF);
    }
    std::string product = m.product;
    product.resize(56, '\0');
    img += product;
    // The serial's bytes are folded into x, which then drives the body's sequence: the same serial
    // always yields the same image, and a different serial yields a different body.
    uint32_t x = 2166136261u;
    for (char c : m.serial) {
        x = (x ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    // 192 KiB in total (196608 bytes), below the 256 KiB capacity listed for DeviceFirmware;
    // FileSize reports this length, not the capacity.
    const size_t size = static_cast<size_t>(192) << 10;
    img.reserve(size);
    while (img.size() < size) {
        x = x * 1664525u + 1013904223u;
        // Each step of the sequence contributes only the top byte of x.
        img += static_cast<char>(x >> 24);
    }
    return img;
}

// Everything below is guarded by Engine::treeMutex (the features' hooks and the method run under it).
struct FileAccessState {
    std::string dir;      // where the user files are stored
    std::string firmware; // the firmware image
    // mode -1 marks a closed slot. The firmware slot gets mode omRead but keeps fd -1, so the code
    // tests mode to mean "open" and fd to mean "has a descriptor".
    struct Open {
        int fd = -1;
        int64_t mode = -1; // -1: not open
    };
    std::vector<Open> open = std::vector<Open>(deviceFiles().size());

    // Non-owning pointers to the features that buildFileAccess creates; they are null until then,
    // so no member that reads them may run earlier.
    Property* selector = nullptr;
    Property* operation = nullptr;
    Property* openMode = nullptr;
    Property* buffer = nullptr;
    Property* offset = nullptr;
    Property* length = nullptr;
    Property* status = nullptr;
    Property* result = nullptr;
    Property* size = nullptr;

    FileAccessState() = default;
    // Copying is deleted because the destructor closes descriptors and a copy would close them
    // twice; the state is shared through a shared_ptr instead.
    FileAccessState(const FileAccessState&) = delete;
    FileAccessState& operator=(const FileAccessState&) = delete;
    // Descriptors still open when the last lambda holding the state is destroyed are closed here.
    ~FileAccessState() {
        for (Open& o : open) {
            if (o.fd >= 0) {
                ::close(o.fd);
            }
        }
    }

    std::string pathOf(size_t f) const { return dir + "/" + deviceFiles()[f].name; }

    // An open user file is measured through its descriptor, so bytes written in this session show
    // at once. A closed file falls back to stat, and any failure, such as a file never uploaded,
    // reads as size 0.
    int64_t sizeOf(size_t f) const {
        if (deviceFiles()[f].firmware) {
            return static_cast<int64_t>(firmware.size());
        }
        struct stat st {};
        if (open[f].fd >= 0 ? ::fstat(open[f].fd, &st) != 0 : ::stat(pathOf(f).c_str(), &st) != 0) {
            return 0;
        }
        return static_cast<int64_t>(st.st_size);
    }

    // Clamps the selector value into the table, so indexing deviceFiles and open stays in range:
    // for example, 5 with three files becomes 2.
    size_t selected() const {
        return static_cast<size_t>(std::clamp<int64_t>(getI(*selector), 0, int64_t(deviceFiles().size()) - 1));
    }

    void showSize() { setI(*size, sizeOf(selected())); }

    // Result and status are set first and FileSize is refreshed last, so after a write the
    // reported size already includes the new bytes.
    void finish(int64_t st, int64_t transferred) {
        setI(*result, transferred);
        setI(*status, st);
        showSize();
    }

    void execute() {
        const size_t f = selected();
        const DeviceFile& file = deviceFiles()[f];
        Open& o = open[f];
        switch (getI(*operation)) {
        case opOpen:
            return finish(openFile(f, file, o), 0);
        case opClose:
            // Closing a file that is not open fails. The firmware slot has no descriptor, so
            // closing it only resets its mode.
            if (o.mode < 0) {
                return finish(fsFailure, 0);
            }
            if (o.fd >= 0) {
                ::close(o.fd);
            }
            o = Open();
            return finish(fsSuccess, 0);
        case opRead:
            return read(f, file, o);
        case opWrite:
            return write(file, o);
        case opDelete:
            // Neither the firmware image nor a file that is still open can be deleted; a file that
            // is already absent (ENOENT) counts as deleted.
            if (file.firmware || o.mode >= 0) {
                return finish(fsFailure, 0);
            }
            if (::unlink(pathOf(f).c_str()) != 0 && errno != ENOENT) {
                return finish(fsFailure, 0);
            }
            return finish(fsSuccess, 0);
        default:
            return finish(fsFailure, 0);
        }
    }

    // Returns a status rather than calling finish, so execute can publish it with zero bytes
    // transferred.
    int64_t openFile(size_t f, const DeviceFile& file, Open& o) {
        if (o.mode >= 0) {
            return fsFailure; // already open
        }
        const int64_t mode = getI(*openMode);
        if (file.firmware) {
            if (mode != omRead) {
                return fsFailure;
            }
            o.mode = omRead;
            return fsSuccess;
        }
        int flags = O_CLOEXEC;
        if (mode == omRead) {
            flags |= O_RDONLY; // the file must exist
        } else {
            // The storage directories are created only for the writing modes, so reading a user
            // file that was never written fails at open.
            if (!makeStorageDirs(dir)) {
                return fsFailure;
            }
            // Opening for writing starts the file anew: an upload writes the whole file from offset 0.
            flags |= O_RDWR | O_CREAT | (mode == omWrite ? O_TRUNC : 0);
        }
        // Mode 0644 applies only when O_CREAT creates the file. ReadWrite creates the file if
        // needed but, without O_TRUNC, keeps its existing content.
        const int fd = ::open(pathOf(f).c_str(), flags, 0644);
        if (fd < 0) {
            return fsFailure;
        }
        o.fd = fd;
        o.mode = mode;
        return fsSuccess;
    }

    // Example: a 10000-byte file read at offset 8192 with length 4096 gives want 4096 and have
    // 1808. The buffer receives 1808 bytes with status Success, and a further read at 10000 finds
    // have 0 and fails.
    void read(size_t f, const DeviceFile& file, Open& o) {
        if (o.mode != omRead && o.mode != omReadWrite) {
            return finish(fsFailure, 0);
        }
        const int64_t at = getI(*offset);
        // Requests above one chunk are silently shortened, and a length of 0 reads nothing and
        // reports Failure.
        const int64_t want = std::min<int64_t>(getI(*length), kChunk);
        const int64_t have = sizeOf(f) - at;
        std::string bytes;
        if (want > 0 && have > 0) {
            bytes.resize(static_cast<size_t>(std::min(want, have)));
            if (file.firmware) {
                // have > 0 guarantees that at lies inside the image, so substr starts within
                // range.
                bytes = firmware.substr(static_cast<size_t>(at), bytes.size());
            } else {
                const ssize_t got = ::pread(o.fd, &bytes[0], bytes.size(), static_cast<off_t>(at));
                // A failed pread (-1) or an end-of-file read (0) leaves the buffer empty, which
                // then reports Failure.
                bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
            }
        }
        // The buffer is overwritten even when nothing was read, so a previous chunk never remains
        // visible after a failed read.
        setS(*buffer, bytes);
        // Nothing read (at or beyond the end of the file) is not a success: a reader's chunk loop ends there.
        finish(bytes.empty() ? fsFailure : fsSuccess, static_cast<int64_t>(bytes.size()));
    }

    // Needs a descriptor. The firmware never gets here writable, because openFile grants it only
    // omRead.
    void write(const DeviceFile& file, Open& o) {
        if (o.mode != omWrite && o.mode != omReadWrite) {
            return finish(fsFailure, 0);
        }
        const int64_t at = getI(*offset);
        const int64_t want = getI(*length);
        // The buffer's bytes are the first entry of v.sv, and an empty list counts as no data.
        const std::string& data = buffer->v.sv.empty() ? std::string() : buffer->v.sv[0];
        if (want <= 0 || static_cast<int64_t>(data.size()) < want) {
            return finish(fsFailure, 0); // fewer bytes in the buffer than announced
        }
        // Bytes behind the announced length are padding of the transfer and are ignored.
        const int64_t fits = std::clamp<int64_t>(file.capacity - at, 0, want);
        int64_t done = 0;
        // pwrite may write fewer bytes than asked, so the loop resumes where it stopped. A failed
        // call reports the bytes already written, with Failure.
        while (done < fits) {
            const ssize_t n =
                ::pwrite(o.fd, data.data() + done, static_cast<size_t>(fits - done), static_cast<off_t>(at + done));
            if (n <= 0) {
                return finish(fsFailure, done);
            }
            done += n;
        }
        finish(done == want ? fsSuccess : fsOverflow, done);
    }
};

} // namespace

// The lambdas registered below capture the shared state, so after return they are its only owners
// and keep it alive.
void buildFileAccess(Driver& drv, SettingNodes& s, List* genicam) {
    (void)s;
    auto st = std::make_shared<FileAccessState>();
    st->dir = deviceStorageDir(drv.dev) + "/files";
    st->firmware = firmwareImage(drv.dev.model);
    // largest becomes FileAccessOffset's maximum, 1 MiB with the current table.
    int64_t largest = 0;
    Dict names;
    for (size_t i = 0; i < deviceFiles().size(); ++i) {
        names.emplace_back(deviceFiles()[i].name, static_cast<int64_t>(i));
        largest = std::max(largest, deviceFiles()[i].capacity);
    }

    List* fa = E().addList(genicam, "FileAccessControl", "Files stored in the camera");
    st->selector = addEnum(fa, "FileSelector", names, 0, "Selects the file to access", true, visLevel1, true);
    st->operation =
        addEnum(fa, "FileOperationSelector",
                {{"Open", opOpen}, {"Close", opClose}, {"Read", opRead}, {"Write", opWrite}, {"Delete", opDelete}},
                opOpen, "Selects the operation that \"FileOperationExecute\" performs", true, visLevel1, true);
    st->openMode = addEnum(fa, "FileOpenMode", {{"Read", omRead}, {"Write", omWrite}, {"ReadWrite", omReadWrite}},
                           omRead, "How the selected file is opened (\"Write\" starts it anew)", true, visLevel1, true);
    st->buffer = addString(fa, "FileAccessBuffer", "", "The bytes of the last read, or the bytes of the next write",
                           true, visLevel1);
    // Marks the string as binary data and caps it at one chunk, matching FileAccessLength's
    // maximum.
    st->buffer->flags |= cflBinaryData;
    st->buffer->binaryMaxSize = kChunk;
    st->offset = addInt(fa, "FileAccessOffset", 0, 0, largest, "Where in the file the next read or write starts", true,
                        visLevel1, true);
    st->length = addInt(fa, "FileAccessLength", 0, 0, kChunk, "How many bytes the next read or write transfers", true,
                        visLevel1, true);
    st->status =
        addEnum(fa, "FileOperationStatus", {{"Success", fsSuccess}, {"Failure", fsFailure}, {"Overflow", fsOverflow}},
                fsSuccess, "The outcome of the last operation", false, visLevel1, true);
    st->result = addInt(fa, "FileOperationResult", 0, 1, 0, "Bytes transferred by the last read or write", false,
                        visLevel1, true);
    st->size = addInt(fa, "FileSize", 0, 1, 0, "The size of the selected file in bytes", false, visLevel1, true);
    Method* exec = E().addMethod(
        fa, "FileOperationExecute@i", "Performs the selected operation on the selected file",
        [st](const std::vector<std::string>&) {
            st->execute();
            return 0;
        },
        visLevel1);
    // Changing the file refreshes FileSize immediately, without an execute.
    st->selector->onChange.push_back([st](Property&) { st->showSize(); });
    for (Component* c : std::initializer_list<Component*>{st->operation, st->openMode, st->buffer, st->offset,
                                                          st->length, st->status, st->result, st->size, exec}) {
        linkSelector(*st->selector, *c);
    }
    // The transfer itself is not a camera setting; the choices of file, operation and mode are kept like others.
    for (Property* p : {st->buffer, st->offset, st->length}) {
        p->persistent = false;
    }
    // The method depends on FileOperationSelector as well as on FileSelector, which the loop above
    // linked.
    linkSelector(*st->operation, *exec);
    // Shows the size of the initially selected file (index 0) before any client action.
    st->showSize();
}

} // namespace tzdm
