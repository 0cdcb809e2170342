/* A C host links the transport's and the compatibility layer's relocatable
 * objects with its C compiler and -pthread alone, and opens and closes a
 * port against a minimal device on a socketpair. */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "transport/pktleg.h"

static int device_fd;

static int read_all(int fd, unsigned char* p, size_t n) {
    size_t have = 0;
    while (have < n) {
        ssize_t got = read(fd, p + have, n - have);
        if (got <= 0) return -1;
        have += (size_t)got;
    }
    return 0;
}

/* Answers the packing sequence, Init and Exit, then stops. */
static void* device(void* unused) {
    static const unsigned char packing_reply[] = {0, 0, 0, 8, 1, 0, 0xC5, 0};
    static const unsigned char init_reply[] = {0, 0, 0, 9, 1, 0, 0x80, 0, 0x10};
    static const unsigned char exit_reply[] = {0, 0, 0, 8, 1, 0, 0x88, 0};
    unsigned char packet[64];
    (void)unused;
    for (;;) {
        size_t length;
        if (read_all(device_fd, packet, 6) != 0) break;
        length = ((size_t)packet[2] << 8) | packet[3];
        if (length < 7 || length > sizeof packet || read_all(device_fd, packet + 6, length - 6) != 0) break;
        if (length == 27) {
            if (write(device_fd, packing_reply, sizeof packing_reply) < 0) break;
        } else if (packet[6] == 0x00) {
            if (write(device_fd, init_reply, sizeof init_reply) < 0) break;
        } else if (packet[6] == 0x08) {
            if (write(device_fd, exit_reply, sizeof exit_reply) < 0) break;
            break;
        }
    }
    return NULL;
}

int main(void) {
    int sv[2];
    int host_fd;
    pthread_t thread;
    LPVOID context = NULL;
    const unsigned char stray = 0xEE;
    int result;

    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 1;
    host_fd = sv[0];
    device_fd = sv[1];
    if (write(device_fd, &stray, 1) != 1) return 2; /* drained by the opening */
    if (pthread_create(&thread, NULL, device, NULL) != 0) return 3;

    DllMain(NULL, 1);
    result = PKTL_Open(&host_fd, &context);
    if (result != 0 || context == NULL) return 4;
    if (GetPortNumber(&host_fd) < 0) return 5;
    if (PKTL_Close(context) != 0) return 6;
    if (GetPortNumber(&host_fd) != -22) return 7;
    DllMain(NULL, 0);
    pthread_join(thread, NULL);
    close(host_fd);
    close(device_fd);
    printf("pktleg linked from C; %s and %s known\n", DATA_SERVICE, SCAN_SERVICE);
    return 0;
}
