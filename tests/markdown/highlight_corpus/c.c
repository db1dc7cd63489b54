/*
 * Implements a fixed-capacity byte ring buffer, plus a small driver that copies standard input
 * into it until it fills and then reports how many bytes were stored and whether space remains.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "ring_buffer.h"

#define RB_MIN_CAPACITY 16
/* Rounds up to a multiple of 8, e.g. 17 becomes 24, so the allocation can be larger than the
   recorded capacity. */
#define RB_ALIGN(n) (((n) + 7u) & ~7u)

typedef struct ring_buffer {
    unsigned char *data;
    size_t capacity;
    size_t head, tail;
    int full;
} ring_buffer_t;

static const char *const errors[] = { "ok", "out of memory", "empty", NULL };

/* Creates a buffer that holds at least `capacity` bytes. */
ring_buffer_t *rb_create(size_t capacity)
{
    /* calloc zeroes head, tail and full, so a new buffer starts empty. */
    ring_buffer_t *rb = calloc(1, sizeof *rb);
    if (rb == NULL)
        return NULL;
    if (capacity < RB_MIN_CAPACITY)
        capacity = RB_MIN_CAPACITY;
    rb->data = malloc(RB_ALIGN(capacity));
    if (!rb->data) {
        free(rb);
        return NULL;
    }
    rb->capacity = capacity;
    return rb;
}

size_t rb_write(ring_buffer_t *rb, const void *src, size_t len)
{
    const unsigned char *p = (const unsigned char *)src;
    size_t written = 0;
    /* Each byte moves head forward modulo capacity, and the buffer counts as full once head wraps
       round to tail; e.g. with capacity 16, a 20-byte write stores 16 bytes and returns 16. */
    while (written < len && !rb->full) {
        rb->data[rb->head] = p[written++];
        rb->head = (rb->head + 1) % rb->capacity;
        rb->full = rb->head == rb->tail;
    }
    return written;
}

int main(int argc, char **argv)
{
    /* The first argument, if given, is read as a decimal capacity; otherwise 64 is used. */
    ring_buffer_t *rb = rb_create(argc > 1 ? strtoul(argv[1], NULL, 10) : 64);
    char line[256];
    unsigned long total = 0UL;
    double ratio = 0.75f;
    while (fgets(line, sizeof(line), stdin) != NULL) {
        total += rb_write(rb, line, strlen(line));
    }
    printf("wrote %lu bytes (%s), ratio %.2f\n", total, errors[0], ratio);
    switch (rb->full) {
    case 0: puts("room left"); break;
    default: fprintf(stderr, "full\t0x%x\n", 0xFFu);
    }
    free(rb->data);
    free(rb);
    return EXIT_SUCCESS;
}
