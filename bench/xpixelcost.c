/* The cost of one screen sample as the Linux agent takes it: a 1x1
 * XGetImage of the root window on a connection of its own, then the pixel
 * out of the image. Prints "xgetimage <p50> <p99> <mean> us" and
 * "xgetimage cpu <us per read>" (this process's processor time; the X
 * server's share is not in it).
 *   xpixelcost <count> */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

static double nowUs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

static double cpuUs(void) {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

static int byValue(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv) {
    const int count = argc > 1 ? atoi(argv[1]) : 2000;
    Display* d = XOpenDisplay(NULL);
    if (!d || count < 1) return 2;
    double* us = malloc(sizeof(double) * count);
    double sum = 0;
    const double cpu0 = cpuUs();
    for (int i = 0; i < count; ++i) {
        const double t0 = nowUs();
        XImage* image = XGetImage(d, DefaultRootWindow(d), 5, 5, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 3;
        volatile unsigned long pixel = XGetPixel(image, 0, 0);
        (void)pixel;
        XDestroyImage(image);
        us[i] = nowUs() - t0;
        sum += us[i];
    }
    const double cpu = (cpuUs() - cpu0) / count;
    qsort(us, count, sizeof(double), byValue);
    printf("xgetimage %.1f %.1f %.1f us\nxgetimage cpu %.1f\n", us[count / 2], us[count * 99 / 100],
           sum / count, cpu);
    return 0;
}
