#pragma once
// Every X header the backend uses, included in one place. Load-bearing: Xlib
// defines `Status` as a macro, which would break the project's own Status
// type; it is removed once all X headers are read, so no X header may be
// included anywhere else after this one.
#include <X11/XKBlib.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xrender.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

#undef Status
