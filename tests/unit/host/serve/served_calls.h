// The slot functions of a FileServicesHost and a HostServicesHost, called as the filter calls
// them: through the pointers in the tables, without a context.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zev/host_abi.h"

namespace zevimport::served {

struct FileCalls {
    FileObject table;
    ZevOpenFile open;
    ZevCloseFile close;
    ZevSeekFile seek;
    ZevReadFile read;
    ZevSiblingFile sibling;
    ZevFindFile find;
    ZevReleaseFile release;
    ZevGetDirectory directory;

    explicit FileCalls(const ZevSlot *slots)
        : table(reinterpret_cast<FileObject>(slots[ZEV_FILE_INPUT])),
          open(reinterpret_cast<ZevOpenFile>(slots[ZEV_FILE_OPEN])),
          close(reinterpret_cast<ZevCloseFile>(slots[ZEV_FILE_CLOSE])),
          seek(reinterpret_cast<ZevSeekFile>(slots[ZEV_FILE_SEEK])),
          read(reinterpret_cast<ZevReadFile>(slots[ZEV_FILE_READ])),
          sibling(reinterpret_cast<ZevSiblingFile>(slots[ZEV_FILE_SIBLING])),
          find(reinterpret_cast<ZevFindFile>(slots[ZEV_FILE_FIND])),
          release(reinterpret_cast<ZevReleaseFile>(slots[ZEV_FILE_RELEASE])),
          directory(reinterpret_cast<ZevGetDirectory>(slots[ZEV_FILE_DIRECTORY])) {}

    // `count` bytes read at `offset` (fewer at the end); a failed seek or read fails the test.
    std::string readAt(FileObject file, uint32_t offset, uint32_t count) const {
        std::string bytes(count, '\0');
        uint32_t got = 0;
        EXPECT_EQ(seek(file, offset, ZEV_SEEK_START), 0);
        EXPECT_EQ(read(file, bytes.data(), count, &got), 0);
        bytes.resize(got);
        return bytes;
    }

    // The file from where it stands to its end, in reads of `piece` bytes.
    std::string readRest(FileObject file, uint32_t piece) const {
        std::string bytes;
        std::vector<char> buffer(piece);
        for (;;) {
            uint32_t got = 0;
            EXPECT_EQ(read(file, buffer.data(), piece, &got), 0);
            bytes.append(buffer.data(), got);
            if (got < piece) {
                return bytes;
            }
        }
    }

    std::string directoryText() const {
        char buffer[ZEV_DIRECTORY_SIZE];
        directory(buffer);
        return buffer;
    }
};

struct HostCalls {
    ZevShowMessage show;
    ZevAllocate allocate;
    ZevRelease release;
    ZevDateFormat dateFormat;

    explicit HostCalls(const ZevSlot *slots)
        : show(reinterpret_cast<ZevShowMessage>(slots[ZEV_HOST_SHOW_MESSAGE])),
          allocate(reinterpret_cast<ZevAllocate>(slots[ZEV_HOST_ALLOCATE])),
          release(reinterpret_cast<ZevRelease>(slots[ZEV_HOST_RELEASE])),
          dateFormat(reinterpret_cast<ZevDateFormat>(slots[ZEV_HOST_DATE_FORMAT])) {}

    void message(const std::string &text) const { show(0, text.c_str(), "zev", 1, 0); }
    void damagedMemo(const std::string &record) const {
        show(0, record.c_str(), ZEV_DAMAGE_MEMO_TITLE, 0, ZEV_MESSAGE_DAMAGE_STYLE);
    }
    std::string datePattern() const {
        char buffer[64];
        dateFormat(buffer, sizeof buffer);
        return buffer;
    }
};

} // namespace zevimport::served
