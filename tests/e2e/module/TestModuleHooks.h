// What the tests' report module exports besides GetController: the modal seam of
// the module's own platform copy, for host-side tests. A driver gets each form the
// module runs modally (message boxes included) as a QObject, acts on it through
// its published properties and its widgets, and ends the run by setting the
// form's ModalResult (or pressing a button that does); a driver that returns with
// the run still open ends it as cancelled, so nothing waits for a user. A null
// driver puts the module's event loop back. The driver must not throw.
#pragma once

class QObject;

extern "C" {
using KvTestModalDriver = void (*)(QObject* form, void* context);
using KvTestSetModalDriverFn = void (*)(KvTestModalDriver driver, void* context);
}
