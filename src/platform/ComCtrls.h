// The common controls: page control with tab sheets, list view, tool bar and the
// busy animation. Each keeps the classic model (pages, columns, items, buttons,
// frames) in its own objects and lets a Qt widget draw it, so the system's code
// and the language files reach everything by name.
//
// One unit per concept; this header brings them together under the classic unit
// name the system's code includes.
#pragma once

#include "platform/Animate.h"
#include "platform/ComCtrlEnums.h"
#include "platform/ListView.h"
#include "platform/PageControl.h"
#include "platform/ToolBar.h"
