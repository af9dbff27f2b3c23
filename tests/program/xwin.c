/* Finds, measures, samples and closes top-level X windows by title, for whole-program tests.
 *   xwin wait TITLE SECONDS      exit 0 once a mapped window with that title exists
 *   xwin size TITLE              prints "WIDTHxHEIGHT" of its client area
 *   xwin pixel TITLE X Y         prints the pixel as RRGGBB
 *   xwin close TITLE             asks the window to close (WM_DELETE_WINDOW)
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static Window find(Display* d, Window w, const char* title) {
    char* name = NULL;
    if (XFetchName(d, w, &name) && name) {
        int match = strcmp(name, title) == 0;
        XFree(name);
        if (match) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
        }
    }
    Window root, parent, *kids = NULL;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; i++) found = find(d, kids[i], title);
    if (kids) XFree(kids);
    return found;
}

static int run(Display* d, int argc, char** argv);

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "xwin: no display\n");
        return 2;
    }
    int rc = run(d, argc, argv);
    XCloseDisplay(d);
    return rc;
}

static int run(Display* d, int argc, char** argv) {
    const char* cmd = argv[1];
    const char* title = argv[2];
    if (strcmp(cmd, "wait") == 0) {
        int tenths = (argc > 3 ? atoi(argv[3]) : 10) * 10;
        for (int i = 0; i < tenths; i++) {
            if (find(d, DefaultRootWindow(d), title)) return 0;
            usleep(100000);
        }
        return 1;
    }
    Window w = find(d, DefaultRootWindow(d), title);
    if (!w) {
        fprintf(stderr, "xwin: no window titled %s\n", title);
        return 1;
    }
    if (strcmp(cmd, "size") == 0) {
        XWindowAttributes a;
        XGetWindowAttributes(d, w, &a);
        printf("%dx%d\n", a.width, a.height);
        return 0;
    }
    if (strcmp(cmd, "pixel") == 0 && argc > 4) {
        XImage* img = XGetImage(d, w, atoi(argv[3]), atoi(argv[4]), 1, 1, AllPlanes, ZPixmap);
        if (!img) return 1;
        printf("%06lX\n", XGetPixel(img, 0, 0) & 0xFFFFFF);
        XDestroyImage(img);
        return 0;
    }
    if (strcmp(cmd, "close") == 0) {
        XEvent e;
        memset(&e, 0, sizeof e);
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, w, False, NoEventMask, &e);
        XFlush(d);
        return 0;
    }
    return 2;
}
