/* The time a user waits for a program's window, watched from the X server (bench/window_start.sh).
 *
 *   window_start [--resizes N] TITLE_PART PROGRAM [ARGUMENTS...]
 *
 * Starts PROGRAM on the display of DISPLAY and waits for its top-level window whose title holds
 * TITLE_PART (UTF-8) to be mapped and first exposed. The window then gets a _NET_WM_PING, which
 * the program answers from its event loop only after the events before it (the expose, and so
 * the first painting) are handled: the answer marks the window shown. Prints, in ms from the
 * exec:
 *   mapped_ms  the window mapped,
 *   shown_ms   the ping answered,
 *   cpu_ms     the processor time of the process and its waited children until then.
 * With --resizes N the window is then resized N times, by 100x60 px and back by turns (narrower
 * where its least size lets it, else wider), as a user drags its corner, each time waiting for the new size and a ping's answer: resize_ms is the
 * median of those, from the request to the answer. With --settle MS as well, after those the
 * watcher waits MS ms and resizes N times more (resize_later_ms): the window once what its
 * start left to do after the first paint (the web engine) is done, to tell the cost of a resize
 * itself from a resize that meets the end of the start.
 * Last the window is closed as its close button does (WM_DELETE_WINDOW), and the process waited
 * for; a program that does not end in 30 s gets SIGTERM, then SIGKILL ("closed" names which).
 * Uses xcb alone, the library the program's own window code needs anyway. */
#define _GNU_SOURCE
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kMaxWindows = 256 };

static xcb_connection_t* conn;
static xcb_window_t root;
static xcb_atom_t atomNetWmName, atomUtf8, atomWmProtocols, atomPing, atomDelete;
static const char* titlePart;
static pid_t child;
static double started;

static double NowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static xcb_atom_t Atom(const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, strlen(name), name), NULL);
    xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    free(r);
    return a;
}

/* True when the window's title (_NET_WM_NAME, else WM_NAME) holds titlePart. */
static int TitleMatches(xcb_window_t w)
{
    const xcb_atom_t props[2] = {atomNetWmName, XCB_ATOM_WM_NAME};
    for (int i = 0; i < 2; ++i) {
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(conn, xcb_get_property(conn, 0, w, props[i], XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), NULL);
        if (!r)
            continue;
        const int len = xcb_get_property_value_length(r);
        char* text = strndup((const char*)xcb_get_property_value(r), (size_t)len);
        const int found = text && strstr(text, titlePart) != NULL;
        free(text);
        free(r);
        if (found)
            return 1;
    }
    return 0;
}

/* The processor time of the child and of its children it has waited for, in ms. */
static double ChildCpuMs(void)
{
    char path[64], buffer[4096];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)child);
    FILE* f = fopen(path, "r");
    if (!f)
        return -1;
    const size_t n = fread(buffer, 1, sizeof buffer - 1, f);
    fclose(f);
    buffer[n] = 0;
    /* The fields after the command's closing parenthesis: state is field 3, utime 14. */
    const char* p = strrchr(buffer, ')');
    if (!p)
        return -1;
    unsigned long long v[18] = {0};
    int field = 2;
    for (p = p + 1; *p && field <= 17; ++p) {
        if (*p == ' ') {
            ++field;
            continue;
        }
        if (field >= 14 && *p >= '0' && *p <= '9')
            v[field] = v[field] * 10 + (unsigned long long)(*p - '0');
    }
    return (double)(v[14] + v[15] + v[16] + v[17]) * 1000.0 / (double)sysconf(_SC_CLK_TCK);
}

/* The next event, or NULL when none came within the time left until deadline (ms, NowMs). */
static xcb_generic_event_t* NextEvent(double deadline)
{
    for (;;) {
        xcb_generic_event_t* e = xcb_poll_for_event(conn);
        if (e)
            return e;
        if (xcb_connection_has_error(conn))
            return NULL;
        const double left = deadline - NowMs();
        if (left <= 0)
            return NULL;
        struct pollfd pfd = {xcb_get_file_descriptor(conn), POLLIN, 0};
        poll(&pfd, 1, (int)left + 1);
    }
}

static void SendProtocol(xcb_window_t w, xcb_atom_t protocol)
{
    xcb_client_message_event_t m;
    memset(&m, 0, sizeof m);
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = w;
    m.type = atomWmProtocols;
    m.data.data32[0] = protocol;
    m.data.data32[1] = XCB_CURRENT_TIME;
    m.data.data32[2] = w;
    xcb_send_event(conn, 0, w, XCB_EVENT_MASK_NO_EVENT, (const char*)&m);
    xcb_flush(conn);
}

static int IsPong(const xcb_generic_event_t* e)
{
    if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return 0;
    const xcb_client_message_event_t* m = (const xcb_client_message_event_t*)e;
    return m->window == root && m->type == atomWmProtocols && m->data.data32[0] == atomPing;
}

/* Sends a ping and waits for its answer; 0 when none came by deadline. */
static int PingAnswered(xcb_window_t w, double deadline)
{
    SendProtocol(w, atomPing);
    for (;;) {
        xcb_generic_event_t* e = NextEvent(deadline);
        if (!e)
            return 0;
        const int pong = IsPong(e);
        free(e);
        if (pong)
            return 1;
    }
}

static int CompareDoubles(const void* a, const void* b)
{
    const double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

static int Fail(const char* why)
{
    fprintf(stderr, "window_start: %s\n", why);
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, NULL, 0);
    }
    return 1;
}

/* N resizes of the window between its full size and the other one by turns, each from the
 * request to the answer of a ping after the new size came; prints NAME_ms (the median) and
 * NAME_min_ms. 0 (and the run failed) when a step did not come within 10 s. */
static int ResizeRound(xcb_window_t window, int* width, int* height, int n, int fullWidth, int fullHeight,
                       int otherWidth, int otherHeight, const char* name)
{
    double* took = calloc((size_t)n, sizeof *took);
    for (int i = 0; i < n; ++i) {
        const uint32_t size[2] = {(uint32_t)(i % 2 ? fullWidth : otherWidth),
                                  (uint32_t)(i % 2 ? fullHeight : otherHeight)};
        const double t0 = NowMs();
        xcb_configure_window(conn, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        xcb_flush(conn);
        const double stepDeadline = t0 + 10000;
        for (;;) {
            xcb_generic_event_t* e = NextEvent(stepDeadline);
            if (!e) {
                free(took);
                Fail("a resize was not made within 10 s");
                return 0;
            }
            const xcb_configure_notify_event_t* c = (const xcb_configure_notify_event_t*)e;
            const int resized = (e->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY && c->window == window &&
                                (c->width != *width || c->height != *height);
            if (resized) {
                *width = c->width;
                *height = c->height;
            }
            free(e);
            if (resized)
                break;
        }
        if (!PingAnswered(window, stepDeadline)) {
            free(took);
            Fail("the window did not answer a ping after a resize");
            return 0;
        }
        took[i] = NowMs() - t0;
    }
    qsort(took, (size_t)n, sizeof *took, CompareDoubles);
    printf("%s_ms %.1f\n%s_min_ms %.1f\n", name, took[n / 2], name, took[0]);
    free(took);
    return 1;
}

int main(int argc, char** argv)
{
    /* A peer that goes away fails a write instead of ending the run, as in the program. */
    signal(SIGPIPE, SIG_IGN);
    int resizes = 0, settleMs = 0, a = 1;
    while (a + 1 < argc && (strcmp(argv[a], "--resizes") == 0 || strcmp(argv[a], "--settle") == 0)) {
        if (strcmp(argv[a], "--resizes") == 0)
            resizes = atoi(argv[a + 1]);
        else
            settleMs = atoi(argv[a + 1]);
        a += 2;
    }
    if (argc - a < 2) {
        fprintf(stderr, "usage: window_start [--resizes N [--settle MS]] TITLE_PART PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    titlePart = argv[a];
    conn = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(conn))
        return Fail("no X display");
    root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    atomNetWmName = Atom("_NET_WM_NAME");
    atomUtf8 = Atom("UTF8_STRING");
    atomWmProtocols = Atom("WM_PROTOCOLS");
    atomPing = Atom("_NET_WM_PING");
    atomDelete = Atom("WM_DELETE_WINDOW");
    /* New top-level windows are announced on the root before the program can map them, and a
     * ping's answer comes back to it (sent for structure notices); the
     * round trip makes the mask hold before the program starts. */
    const uint32_t rootMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn, root, XCB_CW_EVENT_MASK, &rootMask);
    free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), NULL));

    started = NowMs();
    child = fork();
    if (child == 0) {
        /* The program watched starts with the default, as from a desktop. */
        signal(SIGPIPE, SIG_DFL);
        execvp(argv[a + 1], argv + a + 1);
        _exit(127);
    }
    if (child < 0)
        return Fail("fork failed");

    const double deadline = started + 120000;
    xcb_window_t window = XCB_WINDOW_NONE;
    double mappedMs = -1;
    int width = 0, height = 0;
    while (window == XCB_WINDOW_NONE || mappedMs < 0) {
        xcb_generic_event_t* e = NextEvent(deadline);
        if (!e)
            return Fail("the window did not show within 120 s");
        const int type = e->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const xcb_create_notify_event_t* c = (const xcb_create_notify_event_t*)e;
            if (c->parent == root) {
                const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE;
                xcb_change_window_attributes(conn, c->window, XCB_CW_EVENT_MASK, &mask);
                xcb_flush(conn);
            }
        } else if (type == XCB_MAP_NOTIFY) {
            const xcb_map_notify_event_t* m = (const xcb_map_notify_event_t*)e;
            if (m->event == m->window && TitleMatches(m->window)) {
                window = m->window;
                mappedMs = NowMs() - started;
            }
        }
        free(e);
    }
    /* The first expose of the mapped window, then the ping behind it. */
    for (;;) {
        xcb_generic_event_t* e = NextEvent(deadline);
        if (!e)
            return Fail("the window was never exposed");
        const int type = e->response_type & 0x7f;
        const int exposed = type == XCB_EXPOSE && ((xcb_expose_event_t*)e)->window == window;
        if (type == XCB_CONFIGURE_NOTIFY && ((xcb_configure_notify_event_t*)e)->window == window) {
            width = ((xcb_configure_notify_event_t*)e)->width;
            height = ((xcb_configure_notify_event_t*)e)->height;
        }
        free(e);
        if (exposed)
            break;
    }
    if (!PingAnswered(window, deadline))
        return Fail("the window did not answer a ping");
    const double shownMs = NowMs() - started;
    const double cpuMs = ChildCpuMs();
    printf("mapped_ms %.1f\nshown_ms %.1f\ncpu_ms %.0f\n", mappedMs, shownMs, cpuMs);

    if (resizes > 0) {
        if (width == 0) {
            xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), NULL);
            if (!g)
                return Fail("the window's size is unknown");
            width = g->width;
            height = g->height;
            free(g);
        }
        /* Narrower and shorter where the window's least size lets it, else wider and taller. */
        int minWidth = 0, minHeight = 0;
        xcb_get_property_reply_t* hints = xcb_get_property_reply(
            conn, xcb_get_property(conn, 0, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18), NULL);
        if (hints && xcb_get_property_value_length(hints) >= 7 * 4) {
            const uint32_t* h = (const uint32_t*)xcb_get_property_value(hints);
            if (h[0] & (1u << 4)) {
                minWidth = (int)h[5];
                minHeight = (int)h[6];
            }
        }
        free(hints);
        const int fullWidth = width, fullHeight = height;
        const int otherWidth = width - 100 >= minWidth ? width - 100 : width + 100;
        const int otherHeight = height - 60 >= minHeight ? height - 60 : height + 60;
        if (!ResizeRound(window, &width, &height, resizes, fullWidth, fullHeight, otherWidth, otherHeight, "resize"))
            return 1;
        if (settleMs > 0) {
            usleep((useconds_t)settleMs * 1000);
            if (!ResizeRound(window, &width, &height, resizes, fullWidth, fullHeight, otherWidth, otherHeight, "resize_later"))
                return 1;
        }
    }

    SendProtocol(window, atomDelete);
    const char* closed = "window";
    int status = 0;
    for (int step = 0; step < 3; ++step) {
        const double until = NowMs() + (step == 0 ? 30000 : 10000);
        pid_t done = 0;
        while ((done = waitpid(child, &status, WNOHANG)) == 0 && NowMs() < until)
            usleep(20000);
        if (done == child)
            break;
        closed = step == 0 ? "SIGTERM" : "SIGKILL";
        kill(child, step == 0 ? SIGTERM : SIGKILL);
    }
    printf("closed %s\n", closed);
    xcb_disconnect(conn);
    return 0;
}
