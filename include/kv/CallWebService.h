/* The C interface of the web-service library CallWebService: one call sends a
 * request text to a web service and writes the service's answer into a file. The
 * library and the programs that load it by name both compile against this header,
 * so the two sides cannot disagree about the signature.
 *
 * "CallWebServiceFx"(address, operation, request, answer file, errorText, errorTextSize)
 *
 * - address: an http:// or https:// address (zero-terminated UTF-8).
 * - operation: the operation's name, sent as the header SOAPAction: "<operation>".
 *   It may be empty (the header is then left out); control characters and double
 *   quotes are refused, so a name cannot add headers of its own.
 * - request: the request text, sent as the body of a POST with
 *   "Content-Type: text/xml; charset=utf-8", byte for byte (NULL counts as empty).
 * - answer file: a POSIX path ('\' is read as '/'). When an answer arrived, its
 *   body is written there, also when the server answered with an error status (a
 *   SOAP fault comes with status 500): the caller may show it. The file is written
 *   under a temporary name beside it and renamed into place, so it holds a whole
 *   answer or is left as it was. Without an answer (no connection, time-out, over
 *   the size limit) it is left as it was.
 * - errorText (may be NULL): a buffer of errorTextSize bytes that receives a
 *   one-line reason after a failure and the empty text after success; always
 *   zero-terminated when errorTextSize > 0, cut at a character boundary.
 *
 * Result: CWS_OK (0) after a 2xx answer was written; otherwise one of the
 * KvCallWebServiceError codes below.
 *
 * Limits: the whole call (connection, redirects, sending and answer) takes at most
 * the time-out: 20 seconds, or the number of milliseconds in the environment
 * variable KVN_CALLWEBSERVICE_TIMEOUT_MS (1 to 600000). An answer over 8 MiB
 * (CWS_MAX_ANSWER_BYTES) is refused as soon as its announced or received size
 * passes the limit. At most five redirects are followed, only to http or https
 * and never from https back to http.
 *
 * Threads: the call blocks its caller. It runs a local event loop on the calling
 * thread (without user input: a dialog that waits for the call takes no clicks)
 * when the process has a Qt application object; without one it makes a Qt core
 * application object for the call on the calling thread and removes it
 * afterwards; such calls from several threads take turns. */
#ifndef KV_CALLWEBSERVICE_H
#define KV_CALLWEBSERVICE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CWS_MAX_ANSWER_BYTES (8 * 1024 * 1024)
#define CWS_DEFAULT_TIMEOUT_MS 20000
/* A buffer of this size holds every reason the library gives in full. */
#define CWS_ERROR_TEXT_SIZE 512

enum KvCallWebServiceError {
    CWS_OK = 0,
    CWS_INVALID_ARGUMENT = 1, /* no address or answer file, or an operation name with control characters */
    CWS_UNSUPPORTED = 2,      /* an address, or a redirect, to something other than http(s) */
    CWS_CONNECTION = 3,       /* no connection: refused, unknown host, broken transfer, TLS failure */
    CWS_HTTP_STATUS = 4,      /* the server answered with a status outside 200-299; the body was written */
    CWS_TIMEOUT = 5,          /* no whole answer within the time-out */
    CWS_TOO_LARGE = 6,        /* the answer is larger than CWS_MAX_ANSWER_BYTES */
    CWS_ANSWER_FILE = 7,      /* the answer file cannot be written */
    CWS_INTERNAL = 8          /* anything else (out of memory, ...) */
};

typedef int (*KvCallWebServiceFxFunc)(const char* address, const char* operation, const char* request,
                                      const char* answerFile, char* errorText, size_t errorTextSize);

#ifdef __cplusplus
}
#endif

#endif /* KV_CALLWEBSERVICE_H */
