/* Finds, measures, samples and closes top-level X windows by title, for whole-program tests.
 *   xwin wait TITLE SECONDS      exit 0 once a mapped window with that title exists
 *   xwin size TITLE              prints "WIDTHxHEIGHT" of its client area
 *   xwin pixel TITLE X Y         prints the pixel as RRGGBB
 *   xwin close TITLE             asks the window to close (WM_DELETE_WINDOW)
 *   xwin shot TITLE FILE         writes its client area as a binary PPM (P6)
 *   xwin move TITLE X Y          moves the pointer to X Y of its client area
 *   xwin down TITLE X Y          moves there and presses the left button
 *   xwin up TITLE X Y            moves there and releases the left button
 *   xwin click TITLE X Y         down, then up
 *   xwin key TITLE KEYSYM        presses and releases a key (X keysym name: Escape, Return, ...)
 *   xwin keydown TITLE KEYSYM    presses a key and holds it
 *   xwin keyup TITLE KEYSYM      releases it
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static Window find(Display* d, Window w, const char* title)
{
    char* name = NULL;
    if (XFetchName(d, w, &name) && name) {
        int match = strcmp(name, title) == 0;
        XFree(name);
        if (match) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable)
                return w;
        }
    }
    Window root, parent, *kids = NULL;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &n))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; i++)
        found = find(d, kids[i], title);
    if (kids)
        XFree(kids);
    return found;
}

static int run(Display* d, int argc, char** argv);

/* Windows of other programs come and go while the tree is searched: a request about a window
 * that is gone fails that request only (its call returns failure), instead of ending xwin. */
static int ignore_error(Display* d, XErrorEvent* e)
{
    (void)d;
    (void)e;
    return 0;
}

static void button(Display* d, Window w, int x, int y, int down)
{
    XWarpPointer(d, None, w, 0, 0, 0, 0, x, y);
    XSync(d, False);
    usleep(50000);
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xbutton.type = down ? ButtonPress : ButtonRelease;
    e.xbutton.display = d;
    e.xbutton.window = w;
    e.xbutton.root = DefaultRootWindow(d);
    e.xbutton.subwindow = None;
    e.xbutton.time = CurrentTime;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.same_screen = True;
    e.xbutton.button = Button1;
    e.xbutton.state = down ? 0 : Button1Mask;
    XSendEvent(d, w, True, down ? ButtonPressMask : ButtonReleaseMask, &e);
    XFlush(d);
}

/* which: 1 press, 2 release, 3 both. */
static int key(Display* d, Window w, const char* name, int which)
{
    KeySym sym = XStringToKeysym(name);
    if (sym == NoSymbol)
        return 2;
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xkey.display = d;
    e.xkey.window = w;
    e.xkey.root = DefaultRootWindow(d);
    e.xkey.subwindow = None;
    e.xkey.time = CurrentTime;
    e.xkey.same_screen = True;
    e.xkey.keycode = XKeysymToKeycode(d, sym);
    if (which & 1) {
        e.xkey.type = KeyPress;
        XSendEvent(d, w, True, KeyPressMask, &e);
        XFlush(d);
    }
    if (which == 3)
        usleep(100000);
    if (which & 2) {
        e.xkey.type = KeyRelease;
        XSendEvent(d, w, True, KeyReleaseMask, &e);
        XFlush(d);
    }
    return 0;
}

static int shot(Display* d, Window w, const char* path)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a))
        return 1;
    XImage* img = XGetImage(d, w, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
    if (!img)
        return 1;
    FILE* f = fopen(path, "wb");
    if (!f) {
        XDestroyImage(img);
        return 1;
    }
    fprintf(f, "P6\n%d %d\n255\n", a.width, a.height);
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++) {
            unsigned long p = XGetPixel(img, x, y);
            unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
            fwrite(rgb, 1, 3, f);
        }
    XDestroyImage(img);
    return fclose(f) == 0 ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "xwin: no display\n");
        return 2;
    }
    XSetErrorHandler(ignore_error);
    int rc = run(d, argc, argv);
    XCloseDisplay(d);
    return rc;
}

static int run(Display* d, int argc, char** argv)
{
    const char* cmd = argv[1];
    const char* title = argv[2];
    if (strcmp(cmd, "wait") == 0) {
        int tenths = (argc > 3 ? atoi(argv[3]) : 10) * 10;
        for (int i = 0; i < tenths; i++) {
            if (find(d, DefaultRootWindow(d), title))
                return 0;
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
        if (!img)
            return 1;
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
    if (strcmp(cmd, "shot") == 0 && argc > 3)
        return shot(d, w, argv[3]);
    if (argc > 4 &&
        (strcmp(cmd, "move") == 0 || strcmp(cmd, "down") == 0 || strcmp(cmd, "up") == 0 || strcmp(cmd, "click") == 0)) {
        int x = atoi(argv[3]), y = atoi(argv[4]);
        if (strcmp(cmd, "move") == 0) {
            XWarpPointer(d, None, w, 0, 0, 0, 0, x, y);
            XSync(d, False);
            return 0;
        }
        if (strcmp(cmd, "up") != 0)
            button(d, w, x, y, 1);
        if (strcmp(cmd, "click") == 0)
            usleep(200000);
        if (strcmp(cmd, "down") != 0)
            button(d, w, x, y, 0);
        return 0;
    }
    if (strcmp(cmd, "key") == 0 && argc > 3)
        return key(d, w, argv[3], 3);
    if (strcmp(cmd, "keydown") == 0 && argc > 3)
        return key(d, w, argv[3], 1);
    if (strcmp(cmd, "keyup") == 0 && argc > 3)
        return key(d, w, argv[3], 2);
    return 2;
}
