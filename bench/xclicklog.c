/* Notes the X server's own time of every button press in a full-screen
 * window: one line "<server ms> <client monotonic us>" per press. Prints
 * READY once the window is mapped; ends after `count` presses or `idle`
 * seconds without one.
 * With "window", the window is a program's (class OrvaneClickLog, its pid
 * named), so that a macro's clicks can belong to it.
 *   xclicklog <count> <idle-seconds> [window] */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static long long monotonicUs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

int main(int argc, char** argv) {
    const int count = argc > 1 ? atoi(argv[1]) : 200;
    const int idle = argc > 2 ? atoi(argv[2]) : 30;
    Display* d = XOpenDisplay(NULL);
    if (!d) return 2;
    const int s = DefaultScreen(d);
    /* "window": a program's window (class OrvaneClickLog, its pid named) that
       a macro's steps can belong to; otherwise one that bypasses everything. */
    const int program = argc > 3 && strcmp(argv[3], "window") == 0;
    XSetWindowAttributes a;
    a.override_redirect = !program;
    a.event_mask = ButtonPressMask | StructureNotifyMask;
    Window w = XCreateWindow(d, RootWindow(d, s), 0, 0, DisplayWidth(d, s), DisplayHeight(d, s), 0,
                             CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWEventMask, &a);
    if (program) {
        char name[] = "xclicklog", cls[] = "OrvaneClickLog";
        XClassHint hint = {name, cls};
        XSetClassHint(d, w, &hint);
        const unsigned long pid = (unsigned long)getpid();
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        (const unsigned char*)&pid, 1);
    }
    XMapRaised(d, w);
    int seen = 0;
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify) {
                printf("READY\n");
                fflush(stdout);
            } else if (e.type == ButtonPress && e.xbutton.button == 1) {
                printf("%lu %lld\n", (unsigned long)e.xbutton.time, monotonicUs());
                fflush(stdout);
                if (++seen >= count) return 0;
            }
        }
        struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
        if (poll(&p, 1, idle * 1000) == 0) return 1;
    }
}
