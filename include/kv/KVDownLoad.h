/* The C interface of the download library KVDownLoad: compare a module file with
 * its central copy, fetch the central copy, unpack it. The library and the programs
 * that load it by name both compile against this header, so the two sides cannot
 * disagree about a signature.
 *
 * Texts are zero-terminated UTF-8; file names are POSIX paths ('\' is read as '/').
 * Every entry returns non-zero for success (or "yes") and 0 otherwise; nothing is
 * allocated for the caller. An error text is written into the caller's buffer of
 * KVDL_ERROR_TEXT_SIZE bytes, always zero-terminated and cut at a character
 * boundary; it is the empty text after success. */
#ifndef KV_KVDOWNLOAD_H
#define KV_KVDOWNLOAD_H

#ifdef __cplusplus
extern "C" {
#endif

#define KVDL_ERROR_TEXT_SIZE 256

/* "CompareFileToDown"(stamp, local file): non-zero when the local file must be
 * replaced by the central copy whose modification stamp is given.
 * The stamp is ISO 8601 ("2026-12-13T01:02:03Z", with or without a zone; without
 * one it is local time), "YYYY/MM/DD hh:nn:ss", "YYYY-MM-DD hh:nn:ss" or
 * "YYYYMMDDhhnnss", compared in whole seconds with the local file's modification
 * time. An empty stamp describes no central copy: 0. A missing local file: non-zero
 * when the stamp is readable. An unreadable stamp against an existing file: 0 (a
 * working module is not replaced on a guess). */
typedef int (*KvCompareFileToDownFunc)(const char* stamp, const char* localFile);

/* "KVDownLoadFileEx"(window, source, product, timeout, central name, target name,
 *                    &bytes, errorText, &errorCode, flag):
 * fetches the central file into the target file. The central name is an http:// or
 * https:// address, a file:// address or a path. `window` (a parent window, 0),
 * `source` (empty) and `flag` (0) are kept for the callers' signature and not used;
 * `product` names the caller to the server (User-Agent); `timeout` is the number of
 * seconds a transfer may go without progress before it is abandoned (decimal text;
 * 60 when unreadable, at most 3600).
 * The file is written beside the target under a temporary name and renamed over the
 * target only when all of it arrived: a failed or cut transfer leaves the target as
 * it was. *bytes receives the size fetched; *errorCode a KvDownLoadError. Either
 * pointer may be NULL. Files over 1 GiB are refused. An http(s) fetch needs a Qt
 * application object in the process and runs a local event loop (without user
 * input) on the calling thread until the transfer ends. */
typedef int (*KvDownLoadFileExFunc)(void* window, const char* source, const char* product, const char* timeout,
                                    const char* centralName, const char* targetName, int* bytes, char* errorText,
                                    int* errorCode, unsigned char flag);

enum KvDownLoadError {
    KVDL_OK = 0,
    KVDL_INVALID_ARGUMENT = 1, /* a name is NULL or empty */
    KVDL_UNSUPPORTED = 2,      /* an address of another kind (ftp:, ...) */
    KVDL_SOURCE = 3,           /* the central file cannot be read or the server refused it */
    KVDL_TARGET = 4,           /* the target cannot be written */
    KVDL_TOO_LARGE = 5,        /* over the size limit */
    KVDL_TRUNCATED = 6,        /* fewer bytes arrived than were announced */
    KVDL_TIMEOUT = 7,          /* no progress within the timeout */
    KVDL_NO_APPLICATION = 8    /* an http(s) fetch without a Qt application object */
};

/* "UnZipFilesOrDir"(archive, folder, errorText, &files): unpacks the zip archive
 * into the folder (created when missing), replacing files of the same names;
 * *files (may be NULL) receives the number of files written.
 * All or nothing: every entry is checked before anything is written, and the whole
 * archive is refused when one entry would land outside the folder (a ".." part, an
 * absolute name, a drive name), is a symbolic link, a device or other special file,
 * is encrypted or compressed in an unsupported way, collides with another entry or
 * with a non-folder in the way, or when the archive declares more than 65536 entries
 * or 1 GiB in all. The entries are unpacked into a temporary folder inside the
 * target folder and then renamed into place; a failure on the way puts back what
 * was replaced. Unpacked files take the time of unpacking as modification time, so
 * that "CompareFileToDown" counts them as current. */
typedef int (*KvUnZipFilesOrDirFunc)(const char* archive, const char* folder, char* errorText, int* files);

#ifdef __cplusplus
}
#endif

#endif /* KV_KVDOWNLOAD_H */
