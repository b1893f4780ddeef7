// The properties of a module file, in a small dialog of our own: where the
// classic system opened the shell's properties sheet of the file.
#pragma once

#include <QString>

#include "forms/KVForm.h"

namespace kv {

class TButton;
class TLabel;

// What the dialog says about a file: its name, folder, size in bytes, the time
// it was last modified (local time), and the version when the caller knows it.
// A file that is not there says so instead of its size and time.
struct TModuleFileFacts {
    QString FileName;
    QString Folder;
    QString Size;
    QString Modified;
    QString Version;
    bool Exists = false;
};
TModuleFileFacts ModuleFileFacts(const QString& path, const QString& version);

class TfrmModuleProperties : public TKVForm {
    Q_OBJECT
public:
    explicit TfrmModuleProperties(TComponent* AOwner);

    // Fills the dialog for a file.
    void ShowFacts(const TModuleFileFacts& facts);

    // Captions on the left, values on the right, one row each.
    TLabel* lblFileName = nullptr;
    TLabel* lblFolder = nullptr;
    TLabel* lblSize = nullptr;
    TLabel* lblModified = nullptr;
    TLabel* lblVersion = nullptr;
    TLabel* edFileName = nullptr;
    TLabel* edFolder = nullptr;
    TLabel* edSize = nullptr;
    TLabel* edModified = nullptr;
    TLabel* edVersion = nullptr;
    TButton* btnClose = nullptr;
};

}  // namespace kv
