# Build rules for the tool
CC      ?= gcc
CFLAGS  := -O2 -Wall -Wextra -std=c11
LDFLAGS += -lm
SRC     := $(wildcard src/*.c)
OBJ     := $(SRC:src/%.c=build/%.o)
PREFIX  ?= /usr/local

.PHONY: all clean install test

all: build/tool

build/tool: $(OBJ)
	$(CC) $(CFLAGS) -o $@ $^ $(LDFLAGS)

build/%.o: src/%.c | build
	$(CC) $(CFLAGS) -c $< -o $@

build:
	mkdir -p $@

test: all
	@echo "running tests"
	./scripts/run-tests.sh $(shell nproc)

install: all
	install -m 0755 build/tool $(DESTDIR)$(PREFIX)/bin/tool

ifeq ($(DEBUG),1)
CFLAGS += -g -O0
endif

clean:
	rm -rf build
