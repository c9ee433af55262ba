// The three calls a host makes: OpenImportFilter, GetFilterToken until it returns
// ZEV_TOKEN_END, and CloseImportFilter (also after a failed open). They turn the C interface
// into calls on the session's parts and back into status codes.
#include <cstring>

#include "charset/translator.h"
#include "dbase/field_names.h"
#include "dbase/table_header.h"
#include "filter/filter_session.h"
#include "filter/pointer_hold.h"
#include "filter/session_of_call.h"
#include "hostcalls/host_tables.h"
#include "platform/export.h"
#include "platform/heap.h"
#include "platform/pointer.h"
#include "selection/field_dialog.h"
#include "zev/host_abi.h"

namespace zev {
namespace {

// A host that keeps answering the dialog with a choice that does not validate would keep us
// inside its call forever; past this many runs the open gives up as if the user cancelled.
constexpr int kMostDialogRuns = 100;

// The later dialects are read only for a host that asked for them with item 64; any other host
// sees their version bytes refused, as the original filter refused them.
HeaderResult readHeaderOfVersion(FilterSession &s, std::uint8_t version) {
    const std::uint8_t dialectBit = dialectBitOf(version);
    const bool asked = dialectBit != 0 && (s.parameters.dialects & dialectBit) != 0;
    s.header.dialect = asked ? dialectOf(version) : Dialect::dbase;
    s.header.dbase4Format =
        isDbase4Version(version) || (asked && usesStructuredMemos(version)) ? 1 : 0;
    HeaderSource source{s.input, s.translator, s.textCodePage};
    HeaderResult result = version == 0x02 ? readDbase2Header(s.header, source)
                          : s.header.dialect == Dialect::dbase7
                              ? readDbase7Header(s.header, source)
                              : readDbase3Header(s.header, source);
    if (result == HeaderResult::accepted && !classifyFields(s.header)) return HeaderResult::refused;
    return result;
}

std::uint16_t readHeader(FilterSession &s, std::uint8_t version) {
    s.header.tableVersion = version;
    const std::uint8_t dialectBit = dialectBitOf(version);
    if (!isKnownVersion(version) && (dialectBit == 0 || (s.parameters.dialects & dialectBit) == 0))
        return ZEV_OPEN_UNKNOWN_VERSION;
    switch (readHeaderOfVersion(s, version)) {
    case HeaderResult::accepted: return ZEV_OPEN_OK;
    case HeaderResult::noMemory: return ZEV_OPEN_NO_MEMORY;
    case HeaderResult::truncated:
        return s.input.readFailed ? ZEV_OPEN_CANNOT_READ : ZEV_OPEN_BAD_HEADER;
    case HeaderResult::refused: break;
    }
    return ZEV_OPEN_BAD_HEADER;
}

// A character-set table that could not be loaded for lack of memory, or because the host
// could not read it, would turn text into '*'; that is a failure to report, not a translation.
enum class TranslatorState { usable, noMemory, readFailed };

TranslatorState translatorState(const FilterSession &s) {
    if (!s.parameters.codePageGiven) return TranslatorState::usable;
    if (s.translator == nullptr || s.translator->heapExhausted) return TranslatorState::noMemory;
    return s.translator->readFailed ? TranslatorState::readFailed : TranslatorState::usable;
}

std::uint16_t translatorOpenStatus(const FilterSession &s) {
    switch (translatorState(s)) {
    case TranslatorState::noMemory: return ZEV_OPEN_NO_MEMORY;
    case TranslatorState::readFailed: return ZEV_OPEN_CANNOT_READ;
    case TranslatorState::usable: break;
    }
    return ZEV_OPEN_OK;
}

bool validate(FilterSession &s) {
    return validateFieldSelection(s.selection, s.header, s.messages) != 0;
}

std::uint16_t runDialogUntilValid(FilterSession &s) {
    beginPointerHold();
    s.pointerHeld = 1;
    for (int run = 0; run < kMostDialogRuns; ++run) {
        std::uint16_t choice = 0;
        char *list = nullptr;
        std::uint16_t status =
            runFieldDialog(s.parameters.fileServices, s.parameters.hostServices, &choice, &list);
        if (status != 1) {
            heapRelease(list);
            return ZEV_OPEN_DIALOG_FAILED;
        }
        if (choice == 0) {
            s.selection.selectionMode = 0;
        } else {
            s.selection.selectionMode = 1;
            if (list != nullptr) {
                // A list longer than fieldList holds is not cut (a cut name could name another
                // field): it is refused like any list that does not validate.
                std::size_t length = std::strlen(list);
                if (length < sizeof s.selection.fieldList)
                    std::memcpy(s.selection.fieldList, list, length + 1);
                else s.selection.fieldList[0] = '\0';
            }
        }
        heapRelease(list);
        if (validate(s)) {
            platform::WinSetPointer(
                platform::HWND_DESKTOP,
                platform::WinQuerySysPointer(platform::HWND_DESKTOP, platform::SPTR_WAIT, false));
            return ZEV_OPEN_OK;
        }
    }
    return ZEV_OPEN_DIALOG_FAILED;
}

std::uint16_t openImport(FilterSession &s, const std::uint32_t *hostValue,
                         unsigned char *tokenBuffer) {
    if (s.holdsResources) releaseImport(s); // an earlier import that was never closed
    parseParameterList(s.parameters, s.selection, tokenBuffer, ZEV_TOKEN_BUFFER_SIZE);
    s.holdsResources = 1;
    if (s.parameters.codePageGiven) {
        s.translator = createTranslator(s.parameters.codePage, s.parameters.fileServices);
        if (std::uint16_t status = translatorOpenStatus(s); status != ZEV_OPEN_OK) return status;
    }
    if (!resetImport(s, tokenBuffer, hostValue)) return ZEV_OPEN_NO_MEMORY;

    const ZevSlot *files = s.parameters.fileServices;
    if (files == nullptr) return ZEV_OPEN_CANNOT_OPEN;
    s.input.tableFile = host::inputFile(files);
    s.tableFileTaken = 1;
    std::uint32_t mode = s.parameters.item33Seen ? ZEV_MODE_TABLE_ITEM33 : ZEV_MODE_TABLE;
    if (host::openFile(files, s.input.tableFile, mode) != 0) return ZEV_OPEN_CANNOT_OPEN;

    // The version byte lands in the buffer's first byte but is not counted as buffered data:
    // the first nextBytes refills from the file's second byte.
    if (host::readFile(files, s.input.tableFile, s.input.data, 1, &s.input.bytesRead) != 0 ||
        s.input.bytesRead == 0)
        return ZEV_OPEN_CANNOT_READ;
    if (std::uint16_t status = readHeader(s, s.input.data[0]); status != ZEV_OPEN_OK) return status;
    if (std::uint16_t status = translatorOpenStatus(s); status != ZEV_OPEN_OK) return status;
    s.memo.dbase4Format = s.header.dbase4Format;
    s.memo.fptFormat =
        s.header.dialect == Dialect::foxPro || s.header.dialect == Dialect::visualFoxPro ? 1 : 0;
    s.walk.currentField = s.header.firstField;
    // System fields kept out of the list (_NullFlags) still take their bytes of the record.
    s.recordLength = s.header.recordLength;

    if (s.selection.selectionGiven && !validate(s)) s.selection.noDialog = 0;
    if (!s.selection.noDialog) {
        if (std::uint16_t status = runDialogUntilValid(s); status != ZEV_OPEN_OK) return status;
    }

    if (hasMemoField(s.header) && !openMemoFile(s.memo, s.input.tableFile))
        dropMemoFields(s.header);
    if (s.parameters.wantFieldNames) writeFieldNames(s.writer, s.header);
    if (!allocateFieldText(s)) return ZEV_OPEN_NO_MEMORY;
    planWholeRecords(s.recordPlan, s.header, s.translator, s.walk.decimalSeparatorChar[0],
                     s.writer.capacity);
    s.importOpen = 1;
    return ZEV_OPEN_OK;
}

std::uint16_t failedRead(FilterSession &s) {
    s.finished = 1;
    return s.input.noMemory ? ZEV_TOKEN_NO_MEMORY : ZEV_TOKEN_READ_ERROR;
}

// With item 66 the host hears of a memo that the memo file cut short, by the number of its
// record among those delivered. A memo that did not fit is met again in the next call: only the
// delivery that got through is reported.
void reportDamagedMemo(FilterSession &s) {
    s.memo.memoCut = 0;
    if (!s.parameters.reportDamage || s.writer.stopCall) return;
    char number[12];
    std::uint32_t n = s.walk.markers.recordIndex + 1;
    char *end = number + sizeof number - 1;
    *end = '\0';
    do {
        *--end = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0 && end > number);
    host::showDamageMessage(s.parameters.hostServices, end, ZEV_DAMAGE_MEMO_TITLE);
}

std::uint16_t nextChunk(FilterSession &s) {
    // A call without an open import has no token buffer it may write to.
    if (!s.importOpen) return ZEV_TOKEN_END;
    startChunk(s.writer);
    if (s.finished) return ZEV_TOKEN_END;

    FieldConversion conversion{s.walk, s.writer, s.dates, s.memo, s.translator, s.textCodePage};
    std::uint16_t status = ZEV_TOKEN_CHUNK;
    // Once per call the walk hands the rest of a record back to the whole-record pass: behind the
    // value that did not fit into the last chunk.
    bool handedBack = s.walk.recordCopy != nullptr;
    while (!s.input.endOfTable) {
        if (s.walk.currentField == s.header.firstField) {
            // A record that the end of the file cuts off is not written at all: the import
            // ends as damaged behind the last whole record.
            if (!holdWholeRecord(s.input, s.recordLength)) return failedRead(s);
            convertWholeRecords(conversion, s.recordPlan, s.input);
            if (s.input.endOfTable) break;
            if (s.walk.currentField == s.header.firstField &&
                !holdWholeRecord(s.input, s.recordLength))
                return failedRead(s);
            if (s.input.endOfTable) break;
        }
        FieldDescriptor *field = s.walk.currentField;
        const bool memoContinues = s.memo.pendingMemoBlock != 0;
        const unsigned char *stored =
            s.walk.recordCopy != nullptr
                ? copiedFieldBytes(s.walk, s.input, s.header, *field, memoContinues)
                : nextFieldBytes(s.input, field->length, s.walk.markers, memoContinues);
        if (s.input.endOfTable) {
            // Only a record too long for the input buffer gets here with the file ending
            // between two of its fields: that too is a cut record.
            if (field != s.header.firstField) return failedRead(s);
            break;
        }
        if (stored == nullptr && field->length > 0) return failedRead(s);
        // The end mark closes the table where a record would start; bytes behind it are not
        // records.
        if (isDeletionMark(*field) && stored[0] == kEndOfTableMark) {
            s.input.endOfTable = 1;
            break;
        }
        convertField(conversion, *field, stored);
        if (TranslatorState state = translatorState(s); state != TranslatorState::usable) {
            s.finished = 1;
            return state == TranslatorState::noMemory ? ZEV_TOKEN_NO_MEMORY : ZEV_TOKEN_READ_ERROR;
        }
        if (s.memo.memoCut) reportDamagedMemo(s);
        if (s.memo.readFailed) {
            s.finished = 1;
            return ZEV_TOKEN_READ_ERROR;
        }
        if (s.writer.stopCall) {
            s.input.redeliver = 1;
            return status;
        }
        if (field->next != nullptr) {
            s.walk.currentField = field->next;
            if (!handedBack) {
                handedBack = true;
                continueWholeRecord(conversion, s.recordPlan, s.input);
            }
        } else {
            s.walk.markers.recordIndex += 1;
            s.walk.currentField = s.header.firstField;
        }
    }
    s.finished = 1;
    return status;
}

} // namespace
} // namespace zev

extern "C" {

ZEV_EXPORT std::uint16_t OpenImportFilter(std::uint32_t, const std::uint32_t *hostValue,
                                          unsigned char *tokenBuffer) {
    if (tokenBuffer == nullptr) return ZEV_OPEN_CANNOT_OPEN;
    zev::FilterSession *session = zev::sessionForOpen(tokenBuffer);
    if (session == nullptr) return ZEV_OPEN_NO_MEMORY;
    return zev::openImport(*session, hostValue, tokenBuffer);
}

ZEV_EXPORT std::uint16_t GetFilterToken(void) {
    zev::FilterSession *session = zev::sessionOfCall();
    return session != nullptr ? zev::nextChunk(*session) : ZEV_TOKEN_END;
}

ZEV_EXPORT std::uint16_t CloseImportFilter(void) {
    if (zev::FilterSession *session = zev::sessionOfCall(); session != nullptr)
        zev::releaseImport(*session);
    zev::endThreadSession();
    return 0;
}

} // extern "C"
