/* Notes every character typed into a full-screen window that has the
 * keyboard: one line "<server ms> <code point in hex>" per key press, the
 * keysym looked up when the press is read, as any X program does (Return is
 * 0a, Tab 09, a keysym with no character 0). Prints READY once the window is
 * mapped and focused; ends after `count` presses or `idle` seconds without one.
 *   xkeylog <count> <idle-seconds> */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>

static unsigned long codePoint(KeySym k) {
    if (k == XK_Return) return 0x0a;
    if (k == XK_Tab) return 0x09;
    if (k >= 0x1000000) return k - 0x1000000;
    if ((k >= 0x20 && k <= 0x7e) || (k >= 0xa0 && k <= 0xff)) return k;
    return 0;
}

int main(int argc, char** argv) {
    const int count = argc > 1 ? atoi(argv[1]) : 1000;
    const int idle = argc > 2 ? atoi(argv[2]) : 30;
    Display* d = XOpenDisplay(NULL);
    if (!d) return 2;
    const int s = DefaultScreen(d);
    XSetWindowAttributes a;
    a.override_redirect = True;
    a.event_mask = KeyPressMask | StructureNotifyMask;
    Window w = XCreateWindow(d, RootWindow(d, s), 0, 0, DisplayWidth(d, s), DisplayHeight(d, s), 0,
                             CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWEventMask, &a);
    XMapRaised(d, w);
    int seen = 0;
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify) {
                XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
                XSync(d, False);
                printf("READY\n");
                fflush(stdout);
            } else if (e.type == MappingNotify) {
                XRefreshKeyboardMapping(&e.xmapping);
            } else if (e.type == KeyPress) {
                printf("%lu %lx\n", (unsigned long)e.xkey.time, codePoint(XLookupKeysym(&e.xkey, 0)));
                fflush(stdout);
                if (++seen >= count) return 0;
            }
        }
        struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
        if (poll(&p, 1, idle * 1000) == 0) return 1;
    }
}
