// The enumerations of the common controls, published by name (list view sorting
// and changes, tool button styles, stock animations).
#pragma once

#include <QObject>

namespace kv {

namespace ComCtrlEnums {
Q_NAMESPACE
enum TSortType { stNone, stData, stText, stBoth };
Q_ENUM_NS(TSortType)
enum TItemChange { ctText, ctImage, ctState };
Q_ENUM_NS(TItemChange)
enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };
Q_ENUM_NS(TToolButtonStyle)
enum TCommonAVI {
    aviNone, aviFindFolder, aviFindFile, aviFindComputer, aviCopyFiles, aviCopyFile, aviRecycleFile,
    aviEmptyRecycle, aviDeleteFile
};
Q_ENUM_NS(TCommonAVI)
}  // namespace ComCtrlEnums
using namespace ComCtrlEnums;

}  // namespace kv
