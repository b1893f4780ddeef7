// QueueManagerC.so: the queue manager by ProgID. The report dialog creates
// "QueueManagerC.Class1" through the registry file's
// [HKEY_CLASSES_ROOT\QueueManagerC.Class1] "Library"="QueueManagerC.so", which
// lands here.
#include <strings.h>

#include "QueueManager.h"
#include "kv/Variant.h"

// Returns false for a class this library does not make.
extern "C" __attribute__((visibility("default"))) bool KvCreateObject(const char* progId, kv::Variant* out) {
    using namespace kv::queuemanager;
    if (!progId || !out || strcasecmp(progId, kQueueManagerProgId) != 0) return false;
    *out = CreateQueueManager();
    return true;
}
