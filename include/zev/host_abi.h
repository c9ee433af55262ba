/*
 * The binary interface between a host word processor and the dBase import filter.
 *
 * A host programs against this header only. It loads libzevdbaso.so, writes a parameter list
 * at the head of a token buffer of at least ZEV_TOKEN_BUFFER_SIZE bytes, calls
 * OpenImportFilter, then GetFilterToken until it returns ZEV_TOKEN_END, and finally
 * CloseImportFilter (also after a failed open).
 *
 * Everything here is plain C with fixed-width types. On i386 every layout is byte for byte
 * the historical 32-bit one (4-byte slots and addresses); on x86-64 pointers and slots widen
 * to 8 bytes and everything else stays. All numbers in the parameter list, the token stream
 * and command packets are little-endian.
 */
#ifndef ZEV_HOST_ABI_H
#define ZEV_HOST_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface (docs/host-guide.md, "Versions"): the major number changes
 * only when a host built for an earlier one would break; the minor one when parameter-list
 * items or statuses of our own are added. 1.0 is the first filter's interface, no item added;
 * 1.1 adds items 64 (the later dialects) and 66 (damage reports); 1.2 adds item 67 (imports of
 * a thread's own); 1.3 adds item 68 (a larger token buffer). */
#define ZEV_HOST_ABI_VERSION_MAJOR 1
#define ZEV_HOST_ABI_VERSION_MINOR 3

/* ---- Buffers ------------------------------------------------------------------------- */

/* The least size of the host's token buffer; no GetFilterToken call writes more, unless the
 * host asked for a larger buffer with item 68. */
#define ZEV_TOKEN_BUFFER_SIZE 2048
/* The largest token buffer item 68 makes use of. */
#define ZEV_TOKEN_BUFFER_MOST 1048576

/* ---- Status codes (pinned: hosts compare against these values) ----------------------- */

/* OpenImportFilter */
#define ZEV_OPEN_OK 0              /* the import is open */
#define ZEV_OPEN_NO_MEMORY 1       /* the filter's heap ran out while the import was set up */
#define ZEV_OPEN_UNKNOWN_VERSION 2 /* the first byte is not a dBase II, III or IV version */
#define ZEV_OPEN_CANNOT_OPEN 3     /* openFile failed, or the host gave no FileServices */
#define ZEV_OPEN_CANNOT_READ 4     /* the version byte could not be read */
#define ZEV_OPEN_BAD_HEADER 7      /* the table header was refused */
#define ZEV_OPEN_DIALOG_FAILED 9   /* the field-selection dialog did not run to its end */

/* GetFilterToken */
#define ZEV_TOKEN_CHUNK 1      /* the token buffer holds the next chunk; call again */
#define ZEV_TOKEN_END 3        /* the table was exhausted by an earlier call; empty chunk */
#define ZEV_TOKEN_READ_ERROR 4 /* reading the table failed; the chunk holds what came before */
#define ZEV_TOKEN_NO_MEMORY 5  /* the filter's heap ran out; the chunk holds what came before */
#define ZEV_TOKEN_CELL_SIZE 23 /* cell form only (never produced by this filter) */

/* ---- Parameter list tags (tag, length byte L counting itself and the payload) --------- */

#define ZEV_TAG_END 0
#define ZEV_TAG_DELIMITED 2      /* no payload */
#define ZEV_TAG_CELLS 3          /* no payload */
#define ZEV_TAG_NAMED 8          /* name [1 value [1 value ...]] */
#define ZEV_TAG_FIELD_NAMES 10   /* no payload: write the field-name list at open */
#define ZEV_TAG_FILE_SERVICES 13 /* address of the FileServices table, pointer width */
#define ZEV_TAG_HOST_SERVICES 14 /* address of the HostServices table, pointer width */
#define ZEV_TAG_CODE_PAGE 19     /* signed 16-bit code page of the output */
#define ZEV_TAG_ALL_FIELDS 24    /* no payload: all fields, no dialog */
#define ZEV_TAG_OPEN_MODE_32 33  /* no payload: open the table file with mode 32 */
#define ZEV_TAG_FIELD_LIST 37    /* field-list text */

/* Items of ours, beyond the original list. A host that sends none sees the original filter. */
/* Tag 64: read the later dialects too. Payload: one byte, a set of ZEV_DIALECT_... bits; an
   empty payload asks for nothing. Without it, their version bytes give ZEV_OPEN_UNKNOWN_VERSION. */
#define ZEV_TAG_DIALECTS 64
#define ZEV_DIALECT_FOXPRO 0x01        /* 0xF5, 0xFB: FoxPro 2 and FoxBASE, with .fpt memos */
#define ZEV_DIALECT_VISUAL_FOXPRO 0x02 /* 0x30, 0x31, 0x32: Visual FoxPro, with .fpt memos */
#define ZEV_DIALECT_DBASE7 0x04        /* 0x04, 0x8C: dBase 7, with .dbt memos */
#define ZEV_DIALECT_DBASE4_SQL 0x08    /* 0xCB, 0x7B: dBase IV variants with memo */
#define ZEV_DIALECT_ALL 0x0F

/* Item 66, sent as the two bytes 66 1 (no payload): report damage that the import delivers
 * around. A memo whose memo file ends before the memo does (a dBase IV length that runs past
 * the end of the file, a .dbt cut inside a memo) is delivered with the text that is there,
 * with or without the item, and the import goes on. With the item the filter then calls
 * showMessage(0, text, ZEV_DAMAGE_MEMO_TITLE, 0, ZEV_MESSAGE_DAMAGE_STYLE) from inside the
 * GetFilterToken call that delivered the memo's last piece: text is the number of the record
 * in decimal ASCII, counting the records the import delivers from 1 (deleted records are not
 * counted), so the n-th record of the stream. The style tells these calls apart from the
 * messages a user should see (style ZEV_MESSAGE_STYLE); one call per damaged memo. A memo
 * block that lies wholly past the end of the memo file arrives as an empty value, unreported.
 * Without the item the filter makes no such call. */
#define ZEV_TAG_DAMAGE_REPORTS 66

/* Item 67, sent as the two bytes 67 1 (no payload): an import of the calling thread's own.
 * OpenImportFilter with the item, on a thread that has no import of its own open, makes one:
 * a session of the thread's own, apart from the library's one session. From then on the
 * GetFilterToken and CloseImportFilter calls of that thread act on it (an OpenImportFilter of
 * that thread too: it starts the next import in the same session), and the CloseImportFilter
 * ends it and frees it; after the close the thread's calls act on the library's session again.
 * Several threads may each have an import of their own open at the same time, and the library's
 * one session may be in use meanwhile by another thread, or by the same one once its own import
 * is closed. Each thread makes its own calls, one at a time, and every FileServices and
 * HostServices call of its import comes on that thread, so a host may serve them from state of
 * that thread. Close the import before the thread ends: a session left open is not freed. When
 * there is no memory for the session the open returns ZEV_OPEN_NO_MEMORY; the thread's
 * GetFilterToken calls then return ZEV_TOKEN_END and its CloseImportFilter does nothing more.
 * The stream of an import of a thread's own is byte for byte the stream of the same import in
 * the library's session. Without the item every call acts on the library's one session, from
 * whatever thread it comes, exactly as before: one import at a time in the whole process. */
#define ZEV_TAG_THREAD_IMPORT 67

/* Item 68: a larger token buffer. Payload: four bytes, the size in bytes of the host's token
 * buffer as a little-endian number: 68 5 n0 n1 n2 n3. Every GetFilterToken call of the import
 * then writes up to that many bytes (the chunk and its NUL) instead of ZEV_TOKEN_BUFFER_SIZE, so
 * that fewer calls carry the same stream: the chunks one behind the other are byte for byte
 * those of the same import without the item; only where one ends and the next begins differs.
 * The field-name list still lies within the first ZEV_TOKEN_BUFFER_SIZE bytes, as without it.
 * A size below ZEV_TOKEN_BUFFER_SIZE, or a payload of another length, asks for nothing; a size
 * above ZEV_TOKEN_BUFFER_MOST counts as ZEV_TOKEN_BUFFER_MOST. The parameter list itself is
 * read within the first ZEV_TOKEN_BUFFER_SIZE bytes, whatever the item says. */
#define ZEV_TAG_TOKEN_BUFFER 68

/* Length byte of items 13 and 14: one for itself plus the address bytes. */
#define ZEV_ADDRESS_ITEM_LENGTH (1 + (int)sizeof(void *))

/* ---- Token stream bytes -------------------------------------------------------------- */

#define ZEV_TOKEN_END_OF_CHUNK 0
#define ZEV_TOKEN_NAME_END 1 /* follows every name of the field-name list */
#define ZEV_TOKEN_RECORD_BREAK 2
#define ZEV_TOKEN_FIELD_BREAK 9
#define ZEV_TOKEN_NAME_LIST 12 /* 12, 16-bit length, names */
#define ZEV_TOKEN_LINE_BREAK 18
#define ZEV_TOKEN_MERGE_PREFIX 32 /* 32 0 in front of the field-name list */

/* ---- Host tables --------------------------------------------------------------------- */

typedef void *FileObject;

/* One entry of a host table: a function address, or for FileServices slot 0 the input file. */
typedef uintptr_t ZevSlot;

/* The least number of slots a host's tables have; slots a host does not serve are null. */
#define ZEV_FILE_SERVICES_SLOTS 26
#define ZEV_HOST_SERVICES_SLOTS 41

/* FileServices slots */
#define ZEV_FILE_INPUT 0      /* data: the FileObject of the table to import */
#define ZEV_FILE_OPEN 1       /* ZevOpenFile */
#define ZEV_FILE_CLOSE 2      /* ZevCloseFile */
#define ZEV_FILE_SEEK 3       /* ZevSeekFile */
#define ZEV_FILE_READ 10      /* ZevReadFile */
#define ZEV_FILE_SIBLING 16   /* ZevSiblingFile */
#define ZEV_FILE_FIND 21      /* ZevFindFile */
#define ZEV_FILE_RELEASE 23   /* ZevReleaseFile */
#define ZEV_FILE_DIRECTORY 25 /* ZevGetDirectory */

/* HostServices slots */
#define ZEV_HOST_RUN_COMMAND 0        /* ZevRunCommand */
#define ZEV_HOST_SHOW_MESSAGE 18      /* ZevShowMessage */
#define ZEV_HOST_ALLOCATE 19          /* ZevAllocate */
#define ZEV_HOST_RELEASE 20           /* ZevRelease */
#define ZEV_HOST_DATE_SEPARATOR_OF 21 /* ZevDateSeparatorOf */
#define ZEV_HOST_DATE_FORMAT 26       /* ZevDateFormat */
#define ZEV_HOST_DECIMAL_SEPARATOR 32 /* ZevDecimalSeparator */
#define ZEV_HOST_NEW_ITEM_LIST 39     /* ZevNewItemList */
#define ZEV_HOST_DELETE_ITEM_LIST 40  /* ZevDeleteItemList */

/* Open modes the filter passes to openFile */
#define ZEV_MODE_TABLE 40           /* the table file, without item 33 */
#define ZEV_MODE_TABLE_ITEM33 32    /* the table file, with item 33 */
#define ZEV_MODE_MEMO 0             /* the memo file */
#define ZEV_MODE_CHARSET 256        /* a character-set table */
#define ZEV_MODE_CHARSET_MORE 32768 /* passed once more on an opened character-set table */

/* Kind passed to findFile for a character-set table */
#define ZEV_FIND_CHARSET 2

/* Seek origin: from the start of the file */
#define ZEV_SEEK_START 0

/* showMessage arguments the filter uses */
#define ZEV_MESSAGE_STYLE 16
#define ZEV_MESSAGE_DAMAGE_STYLE 0x4010 /* a damage report of item 66, not for the user's eyes */
#define ZEV_DAMAGE_MEMO_TITLE "zev:memo-cut" /* the title of a report of a cut memo */

/* The length of the buffer that getDirectory fills, NUL included. */
#define ZEV_DIRECTORY_SIZE 260

struct ItemList;
struct CommandPacket;

/* Host functions report success as 0. */
typedef uint16_t (*ZevOpenFile)(FileObject file, uint32_t mode);
typedef uint16_t (*ZevCloseFile)(FileObject file); /* result ignored */
typedef uint16_t (*ZevSeekFile)(FileObject file, uint32_t offset, uint32_t origin);
typedef uint16_t (*ZevReadFile)(FileObject file, void *buffer, uint32_t count, uint32_t *bytesRead);
typedef FileObject (*ZevSiblingFile)(FileObject file, const char *extension);
typedef FileObject (*ZevFindFile)(uint32_t kind, const char *name);
typedef void (*ZevReleaseFile)(FileObject file);
typedef void (*ZevGetDirectory)(char *buffer); /* ZEV_DIRECTORY_SIZE bytes */

typedef uint16_t (*ZevRunCommand)(struct CommandPacket *packet); /* result ignored */
typedef uint16_t (*ZevShowMessage)(uint32_t owner, const char *text, const char *title, uint32_t id,
                                   uint32_t style);
typedef void *(*ZevAllocate)(uint32_t size);
typedef void (*ZevRelease)(void *block);
typedef int (*ZevDateSeparatorOf)(const char *pattern); /* the character, 0 if none */
typedef void (*ZevDateFormat)(char *buffer, uint32_t size);
typedef void (*ZevDecimalSeparator)(char *buffer, uint32_t size);
typedef struct ItemList *(*ZevNewItemList)(void);
typedef void (*ZevDeleteItemList)(struct ItemList *list);

/* ---- Command packets ----------------------------------------------------------------- */

/* Item types */
#define ZEV_ITEM_NONE 0
#define ZEV_ITEM_SHORT 1  /* type, value */
#define ZEV_ITEM_PAIR 2   /* type, first, second */
#define ZEV_ITEM_STRING 3 /* type, length n + 1, n characters, NUL, padding to even */

#define ZEV_INLINE_ITEMS 10
#define ZEV_ITEM_AREA_LIMIT 65280 /* an item area never grows past this */

/* An inline slot: an item of type 1 or 2 in the same order of words. */
typedef struct InlineItem {
    uint16_t type; /* 0: empty slot */
    uint16_t first;
    uint16_t second; /* no meaning for type 1 */
} InlineItem;

/*
 * A list of typed items. Item i is inline slot i when i < 10 and that slot's type is not 0;
 * otherwise, when i < count, the item at area + offsets[i]; otherwise item i - count of the
 * overflow list. Invariants: areaUsed <= areaSize <= 65280; offsetSlots >= count after every
 * successful append; once a list has an overflow list, every later append goes there.
 */
typedef struct ItemList {
    uint16_t count;       /* items in this list, inline or in the area (not the overflow) */
    unsigned char *area;  /* item area, from the host's allocate */
    uint16_t areaSize;    /* bytes of the area */
    uint16_t areaUsed;    /* bytes of the area in use */
    uint16_t *offsets;    /* offset table, from the host's allocate */
    uint16_t offsetSlots; /* entries of the offset table */
    InlineItem inlineItems[ZEV_INLINE_ITEMS];
    struct ItemList *overflow; /* from the host's newItemList, or null */
} ItemList;

#define ZEV_PACKET_KIND_SIMPLE 1
#define ZEV_PACKET_KIND_QUERY 2

/* A request to the host's command interface: arguments filled by the filter, results by the host.
 */
typedef struct CommandPacket {
    uint16_t kind; /* 1 or 2 */
    ItemList arguments;
    ItemList results;
    uint16_t reserved; /* always written as 0 */
} CommandPacket;

#ifdef __cplusplus
#define ZEV_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#define ZEV_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
/* The 32-bit layout hosts rely on, byte for byte. */
ZEV_STATIC_ASSERT(sizeof(InlineItem) == 6, "InlineItem is 6 bytes");
ZEV_STATIC_ASSERT(offsetof(ItemList, count) == 0, "ItemList.count");
ZEV_STATIC_ASSERT(offsetof(ItemList, area) == 4, "ItemList.area");
ZEV_STATIC_ASSERT(offsetof(ItemList, areaSize) == 8, "ItemList.areaSize");
ZEV_STATIC_ASSERT(offsetof(ItemList, areaUsed) == 10, "ItemList.areaUsed");
ZEV_STATIC_ASSERT(offsetof(ItemList, offsets) == 12, "ItemList.offsets");
ZEV_STATIC_ASSERT(offsetof(ItemList, offsetSlots) == 16, "ItemList.offsetSlots");
ZEV_STATIC_ASSERT(offsetof(ItemList, inlineItems) == 18, "ItemList.inlineItems");
ZEV_STATIC_ASSERT(offsetof(ItemList, overflow) == 80, "ItemList.overflow");
ZEV_STATIC_ASSERT(sizeof(ItemList) == 84, "ItemList is 84 bytes");
ZEV_STATIC_ASSERT(offsetof(CommandPacket, kind) == 0, "CommandPacket.kind");
ZEV_STATIC_ASSERT(offsetof(CommandPacket, arguments) == 4, "CommandPacket.arguments");
ZEV_STATIC_ASSERT(offsetof(CommandPacket, results) == 88, "CommandPacket.results");
ZEV_STATIC_ASSERT(offsetof(CommandPacket, reserved) == 172, "CommandPacket.reserved");
ZEV_STATIC_ASSERT(sizeof(CommandPacket) == 176, "CommandPacket is 176 bytes");
ZEV_STATIC_ASSERT(sizeof(ZevSlot) == 4, "slots are 4 bytes");
#elif UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
/* x86-64: pointers widen to 8 bytes and align the records around them. */
ZEV_STATIC_ASSERT(sizeof(InlineItem) == 6, "InlineItem is 6 bytes");
ZEV_STATIC_ASSERT(offsetof(ItemList, inlineItems) == 34, "ItemList.inlineItems");
ZEV_STATIC_ASSERT(sizeof(ItemList) == 104, "ItemList is 104 bytes");
ZEV_STATIC_ASSERT(sizeof(CommandPacket) == 224, "CommandPacket is 224 bytes");
ZEV_STATIC_ASSERT(sizeof(ZevSlot) == 8, "slots are 8 bytes");
#endif

/* ---- Exports of libzevdbaso.so ------------------------------------------------------- */

uint16_t OpenImportFilter(uint32_t unused, const uint32_t *hostValue, unsigned char *tokenBuffer);
uint16_t GetFilterToken(void);
uint16_t CloseImportFilter(void);
uint32_t _DLL_InitTerm(uintptr_t moduleHandle, uint32_t reason);

typedef uint16_t (*ZevOpenImportFilter)(uint32_t unused, const uint32_t *hostValue,
                                        unsigned char *tokenBuffer);
typedef uint16_t (*ZevGetFilterToken)(void);
typedef uint16_t (*ZevCloseImportFilter)(void);

#ifdef __cplusplus
}
#endif

#endif /* ZEV_HOST_ABI_H */
