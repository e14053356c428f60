/* The SMTP dialogue alone, as the yardstick of the send loop's own cost (bench/send_loop.sh).
 *
 *   smtp_dialogue --record FILE   listens on a free loopback port (printed on stdout), answers
 *                                 one client's session as a relay would and keeps every byte
 *                                 the client sent in FILE;
 *   smtp_dialogue PORT FILE       plays FILE's session to the server on 127.0.0.1:PORT: each
 *                                 command, and each mail's text through its final dot, then
 *                                 one blocking read of the reply. Prints the session's wall
 *                                 time and processor time in ms, from the connect to the
 *                                 reply to QUIT.
 * Recorded from the send loop, the played session carries the very mails the loop sends, with
 * nothing around them: no merge, no journal, no log. */
#define _GNU_SOURCE
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static char reply[65536];

/* Reads until the last line of one reply ("ddd text\r\n") is in; 0 when the peer is gone. */
static int read_reply(int fd)
{
    size_t have = 0;
    for (;;) {
        ssize_t n = read(fd, reply + have, sizeof reply - 1 - have);
        if (n <= 0)
            return 0;
        have += (size_t)n;
        reply[have] = 0;
        char* line = reply;
        char* end;
        while ((end = strstr(line, "\r\n")) != NULL) {
            if (end - line >= 4 && line[3] == ' ')
                return 1;
            line = end + 2;
        }
        if (have == sizeof reply - 1)
            return 0;
    }
}

static int write_all(int fd, const char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w <= 0)
            return 0;
        p += w;
        n -= (size_t)w;
    }
    return 1;
}

/* The length of the next unit of the session at `p`: a command line, or after DATA the text
 * through "\r\n.\r\n"; 0 while it is not complete. */
static size_t unit_length(const char* p, const char* end, int in_data)
{
    const char* mark = in_data ? "\r\n.\r\n" : "\r\n";
    const char* stop = memmem(p, (size_t)(end - p), mark, strlen(mark));
    return stop ? (size_t)(stop - p) + strlen(mark) : 0;
}

static int loopback_socket(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons((unsigned short)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (port == 0) {
        socklen_t len = sizeof a;
        if (bind(fd, (struct sockaddr*)&a, sizeof a) != 0 || listen(fd, 1) != 0 ||
            getsockname(fd, (struct sockaddr*)&a, &len) != 0)
            return -1;
        printf("%d\n", ntohs(a.sin_port));
        fflush(stdout);
        return fd;
    }
    return connect(fd, (struct sockaddr*)&a, sizeof a) == 0 ? fd : -1;
}

static int record(const char* path)
{
    FILE* out = fopen(path, "wb");
    int server = loopback_socket(0);
    int fd = server < 0 || !out ? -1 : accept(server, NULL, NULL);
    static char buf[1 << 20];
    size_t have = 0, used = 0;
    int in_data = 0;
    if (fd < 0 || !write_all(fd, "220 recorder\r\n", 14))
        return 1;
    for (;;) {
        ssize_t n = read(fd, buf + have, sizeof buf - have);
        if (n <= 0)
            return 1;
        fwrite(buf + have, 1, (size_t)n, out);
        have += (size_t)n;
        for (;;) {
            size_t len = unit_length(buf + used, buf + have, in_data);
            const char* unit = buf + used;
            if (len == 0)
                break;
            used += len;
            if (in_data) {
                in_data = 0;
                write_all(fd, "250 ok\r\n", 8);
            } else if (strncasecmp(unit, "DATA", 4) == 0) {
                in_data = 1;
                write_all(fd, "354 go on\r\n", 11);
            } else if (strncasecmp(unit, "QUIT", 4) == 0) {
                write_all(fd, "221 bye\r\n", 9);
                return fclose(out) != 0;
            } else {
                write_all(fd, "250 ok\r\n", 8);
            }
        }
        memmove(buf, buf + used, have - used);
        have -= used;
        used = 0;
    }
}

static double ms(struct timespec a, struct timespec b)
{
    return (double)(b.tv_sec - a.tv_sec) * 1e3 + (double)(b.tv_nsec - a.tv_nsec) / 1e6;
}

static double cpu_ms(void)
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (double)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (double)(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

static int play(int port, const char* path)
{
    FILE* in = fopen(path, "rb");
    if (!in || fseek(in, 0, SEEK_END) != 0)
        return 1;
    long size = ftell(in);
    char* session = malloc((size_t)size);
    rewind(in);
    if (!session || fread(session, 1, (size_t)size, in) != (size_t)size)
        return 1;
    fclose(in);

    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    const double c0 = cpu_ms();
    int fd = loopback_socket(port);
    if (fd < 0 || !read_reply(fd))
        return 1;
    const char* p = session;
    const char* end = session + size;
    int in_data = 0;
    while (p < end) {
        size_t len = unit_length(p, end, in_data);
        if (len == 0)
            len = (size_t)(end - p);
        if (!write_all(fd, p, len) || !read_reply(fd))
            return 1;
        in_data = !in_data && strncasecmp(p, "DATA", 4) == 0;
        p += len;
    }
    close(fd);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    printf("wall_ms %.1f\ncpu_ms %.1f\n", ms(t0, t1), cpu_ms() - c0);
    return 0;
}

int main(int argc, char** argv)
{
    /* A peer that goes away fails a write instead of ending the run, as in the program. */
    signal(SIGPIPE, SIG_IGN);
    if (argc == 3 && strcmp(argv[1], "--record") == 0)
        return record(argv[2]);
    if (argc == 3)
        return play(atoi(argv[1]), argv[2]);
    fprintf(stderr, "usage: smtp_dialogue --record FILE | smtp_dialogue PORT FILE\n");
    return 2;
}
