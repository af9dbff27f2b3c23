/* Finds, measures, samples and closes top-level X windows by title, for whole-program tests.
 *   xwin wait TITLE SECONDS      exit 0 once a mapped window with that title exists
 *   xwin size TITLE              prints "WIDTHxHEIGHT" of its client area
 *   xwin pixel TITLE X Y         prints the pixel as RRGGBB
 *   xwin close TITLE             asks the window to close (WM_DELETE_WINDOW)
 *   xwin shot TITLE FILE         writes its client area as a binary PPM (P6)
 *   xwin move TITLE X Y          moves the pointer to X Y of its client area
 *   xwin down TITLE X Y          moves there and presses the left button
 *   xwin up TITLE X Y            moves there and releases the left button
 *   xwin keydown TITLE KEYSYM    presses a key and holds it (X keysym name: Escape, F2, ...)
 *   xwin keyup TITLE KEYSYM      releases it
 *   xwin part TITLE X Y W H FILE writes that box of its client area as a binary PPM (P6)
 * Steps that wait for the program instead of for a fixed time; each waits at most SECONDS for a
 * frame and says on stderr what it waited for when it gives up:
 *   xwin frames TITLE N SECONDS        returns once the window has shown N new frames
 *   xwin press TITLE X Y SECONDS       points at X Y, presses the left button and releases it,
 *                                      each once the program has drawn frames that saw it
 *   xwin drag TITLE X Y X2 Y2 SECONDS  the same, moving to X2 Y2 before the release
 *   xwin quick TITLE X Y SECONDS       points at X Y, then presses and releases the left button
 *                                      at once, as a touchpad's tap does, and waits for the
 *                                      frames that saw the click
 *   xwin tap TITLE KEYSYM SECONDS      presses a key and releases it once frames have seen it
 *   xwin last TITLE KEYSYM SECONDS     the same for a key that ends the program: a window that
 *                                      closes before the release is what it expects
 *   xwin quickkey TITLE KEYSYM SECONDS presses and releases a key at once, as a quick press
 *                                      does, and waits for the frames that saw it
 *   xwin hold TITLE KEYSYM N SECONDS   holds a key down for N frames, repeating once a frame as
 *                                      a held key does, then releases it once frames have seen it
 *   xwin resize TITLE W H SECONDS      resizes the window from outside, as a window manager
 *                                      does, and returns once it has shown frames at that size
 * A frame is a present of the window's picture (a damage report of the whole window; reports
 * within one millisecond count once).
 * Where the program keeps the song's time in the file SCENORIA_SONG_CLOCK names (key time, a
 * millionth of the song), press, quick, drag, tap and quickkey print on stdout the song's time
 * before the input was sent and once the program has acted on it: "BEFORE AFTER". What the
 * program recorded at that input lies between them, at any speed of the machine.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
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

/* The song's time the program last took its choices at; -1 when it keeps none. */
static long song_clock(void)
{
    const char* path = getenv("SCENORIA_SONG_CLOCK");
    if (!path || !*path)
        return -1;
    FILE* f = fopen(path, "r");
    if (!f)
        return -1;
    long t = -1;
    if (fscanf(f, "%ld", &t) != 1)
        t = -1;
    fclose(f);
    return t;
}

/* The song's time around the last input sent: before it, and once the program has acted on it. */
static long song_before = -1, song_after = -1;
static void song_before_input(void) { song_before = song_clock(); }

/* Windows of other programs come and go while the tree is searched: a request about a window
 * that is gone fails that request only (its call returns failure), instead of ending xwin. */
static int ignore_error(Display* d, XErrorEvent* e)
{
    (void)d;
    (void)e;
    return 0;
}

/* which: 1 press, 2 release, 3 both at once (one flush). */
static void buttons(Display* d, Window w, int x, int y, int which)
{
    XWarpPointer(d, None, w, 0, 0, 0, 0, x, y);
    XSync(d, False);
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xbutton.display = d;
    e.xbutton.window = w;
    e.xbutton.root = DefaultRootWindow(d);
    e.xbutton.subwindow = None;
    e.xbutton.time = CurrentTime;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.same_screen = True;
    e.xbutton.button = Button1;
    if (which & 1) {
        e.xbutton.type = ButtonPress;
        e.xbutton.state = 0;
        XSendEvent(d, w, True, ButtonPressMask, &e);
    }
    if (which & 2) {
        e.xbutton.type = ButtonRelease;
        e.xbutton.state = Button1Mask;
        XSendEvent(d, w, True, ButtonReleaseMask, &e);
    }
    XFlush(d);
}

static void button(Display* d, Window w, int x, int y, int down) { buttons(d, w, x, y, down ? 1 : 2); }

/* which: 1 press, 2 release. */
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
    if (which & 2) {
        e.xkey.type = KeyRelease;
        XSendEvent(d, w, True, KeyReleaseMask, &e);
        XFlush(d);
    }
    return 0;
}

/* Writes the box x y width height of the window as a binary PPM. */
static int shot_box(Display* d, Window w, int x0, int y0, int width, int height, const char* path)
{
    if (width <= 0 || height <= 0)
        return 1;
    XImage* img = XGetImage(d, w, x0, y0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (!img)
        return 1;
    FILE* f = fopen(path, "wb");
    if (!f) {
        XDestroyImage(img);
        return 1;
    }
    fprintf(f, "P6\n%d %d\n255\n", width, height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            unsigned long p = XGetPixel(img, x, y);
            unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
            fwrite(rgb, 1, 3, f);
        }
    XDestroyImage(img);
    return fclose(f) == 0 ? 0 : 1;
}

static int shot(Display* d, Window w, const char* path)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a))
        return 1;
    return shot_box(d, w, 0, 0, a.width, a.height, path);
}

/* Counts the frames the window presents through the damage its presents report. */
typedef struct
{
    Display* d;
    Window w;
    Damage damage;
    int damage_event;
    Time last;
    int gone;
} Frames;

static double seconds_now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int frames_start(Display* d, Window w, Frames* f)
{
    int error_base;
    memset(f, 0, sizeof *f);
    f->d = d;
    f->w = w;
    if (!XDamageQueryExtension(d, &f->damage_event, &error_base)) {
        fprintf(stderr, "xwin: the X server has no damage extension\n");
        return 0;
    }
    XSelectInput(d, w, StructureNotifyMask);
    f->damage = XDamageCreate(d, w, XDamageReportNonEmpty);
    XSync(d, False);
    /* A new damage object reports the whole window at once: that is no frame. (A frame that came
     * in the same moment is lost with it, which only makes a wait one frame longer.) */
    XEvent e;
    while (XCheckTypedWindowEvent(d, w, f->damage_event + XDamageNotify, &e))
        ;
    XDamageSubtract(d, f->damage, None, None);
    return 1;
}

/* Waits until the window has shown n frames more. 1 once it has; 0 when the window closed
 * (f->gone) or no frame came for `seconds`. */
static int frames_wait(Frames* f, int n, double seconds)
{
    int count = 0;
    double deadline = seconds_now() + seconds;
    while (count < n && !f->gone) {
        while (XPending(f->d) && count < n) {
            XEvent e;
            XNextEvent(f->d, &e);
            if (e.type == f->damage_event + XDamageNotify) {
                XDamageNotifyEvent* de = (XDamageNotifyEvent*)&e;
                XDamageSubtract(f->d, f->damage, None, None);
                if (de->timestamp != f->last) {
                    f->last = de->timestamp;
                    count++;
                    deadline = seconds_now() + seconds;
                }
            } else if (e.type == DestroyNotify || e.type == UnmapNotify) {
                f->gone = 1;
            }
        }
        if (count >= n || f->gone)
            break;
        double left = deadline - seconds_now();
        if (left <= 0)
            return 0;
        struct pollfd p = {ConnectionNumber(f->d), POLLIN, 0};
        XFlush(f->d);
        poll(&p, 1, left > 0.05 ? 50 : (int)(left * 1000) + 1);
    }
    return count >= n;
}

/* Frames presented after an input before the next input: the program takes input after each
 * frame's update and acts on it in the next update, so by the third frame presented after an
 * input it has acted on it and drawn the result. */
enum { kFramesPerStep = 3 };

/* The program records at an input in the update after the one that took it. The frames of a
 * press or tap go on past the release and follow that update by frames to spare; those of a
 * quick click or key barely do, and while the song plays such a step waits `more` frames before
 * it reads the song's time, which then lies at or after the time recorded. */
static void song_after_input(Frames* f, int more, double seconds)
{
    if (song_before < 0)
        return;
    if (more > 0 && !f->gone && song_clock() != song_before)
        frames_wait(f, more, seconds);
    song_after = song_clock();
}

static int step_failed(const char* what, Frames* f)
{
    fprintf(stderr, "xwin: %s: %s\n", what, f->gone ? "the window closed" : "no frame was drawn in time");
    return 1;
}

/* Points at x y before a press: the pointer's move reaches the program first and a frame shows
 * the hover. Zero when the window gave no frame (told on stderr). */
static int point_at(Display* d, Window w, Frames* f, int x, int y, double seconds)
{
    if (!frames_start(d, w, f))
        return 0;
    XWarpPointer(d, None, w, 0, 0, 0, 0, x, y);
    if (!frames_wait(f, 1, seconds))
        return !step_failed("waiting for the pointer to be seen", f);
    return 1;
}

static int press(Display* d, Window w, int x, int y, int x2, int y2, double seconds)
{
    Frames f;
    if (!point_at(d, w, &f, x, y, seconds))
        return 1;
    song_before_input();
    button(d, w, x, y, 1);
    if (!frames_wait(&f, kFramesPerStep, seconds))
        return step_failed("waiting for the press to be seen", &f);
    if (x2 != x || y2 != y) {
        XWarpPointer(d, None, w, 0, 0, 0, 0, x2, y2);
        if (!frames_wait(&f, kFramesPerStep, seconds))
            return step_failed("waiting for the drag to be seen", &f);
    }
    button(d, w, x2, y2, 0);
    /* A release that ends the screen may close the window: the click happened. */
    if (!frames_wait(&f, kFramesPerStep, seconds) && !f.gone)
        return step_failed("waiting for the release to be seen", &f);
    song_after_input(&f, 0, seconds);
    return 0;
}

/* Press and release sent together reach the program between two of its frames: it shows the
 * press in one frame and the release in the next, so it has acted on the click a frame later
 * than on a release of its own. */
static int quick_press(Display* d, Window w, int x, int y, double seconds)
{
    Frames f;
    if (!point_at(d, w, &f, x, y, seconds))
        return 1;
    song_before_input();
    buttons(d, w, x, y, 3);
    if (!frames_wait(&f, kFramesPerStep + 1, seconds) && !f.gone)
        return step_failed("waiting for the click to be seen", &f);
    song_after_input(&f, kFramesPerStep, seconds);
    return 0;
}

static int tap(Display* d, Window w, const char* name, double seconds, int ends)
{
    Frames f;
    if (!frames_start(d, w, &f))
        return 1;
    song_before_input();
    if (key(d, w, name, 1))
        return 2;
    if (!frames_wait(&f, kFramesPerStep, seconds)) {
        if (ends && f.gone)
            return 0;
        return step_failed("waiting for the key to be seen", &f);
    }
    if (f.gone)
        return ends ? 0 : step_failed("releasing the key", &f);
    key(d, w, name, 2);
    if (!frames_wait(&f, kFramesPerStep, seconds) && !f.gone)
        return step_failed("waiting for the key's release to be seen", &f);
    song_after_input(&f, 0, seconds);
    return 0;
}

/* Down and up sent together reach the program between two of its frames, as a quick press's do;
 * a window that closes is what ESC on the main menu does. */
static int quick_key(Display* d, Window w, const char* name, double seconds)
{
    Frames f;
    if (!frames_start(d, w, &f))
        return 1;
    song_before_input();
    if (key(d, w, name, 3))
        return 2;
    if (!frames_wait(&f, kFramesPerStep + 1, seconds) && !f.gone)
        return step_failed("waiting for the key to be seen", &f);
    song_after_input(&f, kFramesPerStep, seconds);
    return 0;
}

/* The key stays down while the program draws n frames; the repeats a held key sends come once a
 * frame, none of them a release. */
static int hold_key(Display* d, Window w, const char* name, int n, double seconds)
{
    Frames f;
    if (!frames_start(d, w, &f))
        return 1;
    if (key(d, w, name, 1))
        return 2;
    for (int i = 0; i < n; i++) {
        if (!frames_wait(&f, 1, seconds))
            return step_failed("waiting for frames while the key is held", &f);
        key(d, w, name, 1);
    }
    key(d, w, name, 2);
    if (!frames_wait(&f, kFramesPerStep, seconds) && !f.gone)
        return step_failed("waiting for the key's release to be seen", &f);
    return 0;
}

/* Resizes the window as a window manager would, whatever size hints it carries, and waits until
 * it has that size and the program has presented frames drawn after it saw the new size. */
static int resize(Display* d, Window w, int width, int height, double seconds)
{
    Frames f;
    if (width <= 0 || height <= 0 || !frames_start(d, w, &f))
        return 1;
    XResizeWindow(d, w, (unsigned)width, (unsigned)height);
    XSync(d, False);
    double deadline = seconds_now() + seconds;
    for (;;) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, w, &a) && a.width == width && a.height == height)
            break;
        if (seconds_now() > deadline) {
            fprintf(stderr, "xwin: the window did not take the size %dx%d\n", width, height);
            return 1;
        }
        if (!frames_wait(&f, 1, seconds))
            return step_failed("waiting for the new size", &f);
    }
    if (!frames_wait(&f, kFramesPerStep, seconds))
        return step_failed("waiting for frames at the new size", &f);
    return 0;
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
    if (rc == 0 && song_before >= 0 && song_after >= 0)
        printf("%ld %ld\n", song_before, song_after);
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
    if (argc > 4 && (strcmp(cmd, "move") == 0 || strcmp(cmd, "down") == 0 || strcmp(cmd, "up") == 0)) {
        int x = atoi(argv[3]), y = atoi(argv[4]);
        if (strcmp(cmd, "move") == 0) {
            XWarpPointer(d, None, w, 0, 0, 0, 0, x, y);
            XSync(d, False);
            return 0;
        }
        button(d, w, x, y, strcmp(cmd, "down") == 0);
        return 0;
    }
    if (strcmp(cmd, "frames") == 0 && argc > 4) {
        Frames f;
        if (!frames_start(d, w, &f))
            return 1;
        return frames_wait(&f, atoi(argv[3]), atof(argv[4])) ? 0 : step_failed("waiting for frames", &f);
    }
    if (strcmp(cmd, "press") == 0 && argc > 5)
        return press(d, w, atoi(argv[3]), atoi(argv[4]), atoi(argv[3]), atoi(argv[4]), atof(argv[5]));
    if (strcmp(cmd, "quick") == 0 && argc > 5)
        return quick_press(d, w, atoi(argv[3]), atoi(argv[4]), atof(argv[5]));
    if (strcmp(cmd, "drag") == 0 && argc > 7)
        return press(d, w, atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6]), atof(argv[7]));
    if ((strcmp(cmd, "tap") == 0 || strcmp(cmd, "last") == 0) && argc > 4)
        return tap(d, w, argv[3], atof(argv[4]), strcmp(cmd, "last") == 0);
    if (strcmp(cmd, "quickkey") == 0 && argc > 4)
        return quick_key(d, w, argv[3], atof(argv[4]));
    if (strcmp(cmd, "hold") == 0 && argc > 5)
        return hold_key(d, w, argv[3], atoi(argv[4]), atof(argv[5]));
    if (strcmp(cmd, "keydown") == 0 && argc > 3)
        return key(d, w, argv[3], 1);
    if (strcmp(cmd, "keyup") == 0 && argc > 3)
        return key(d, w, argv[3], 2);
    if (strcmp(cmd, "part") == 0 && argc > 7)
        return shot_box(d, w, atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6]), argv[7]);
    if (strcmp(cmd, "resize") == 0 && argc > 5)
        return resize(d, w, atoi(argv[3]), atoi(argv[4]), atof(argv[5]));
    return 2;
}
