/* Other programs on the X display of the tests that drive the program
 * (a plain Linux program; the test builds it with the C compiler):
 *
 *   x_stand_in silent-wm none|without|with
 *     A window manager that names its own window as the conventions say,
 *     binds Alt+F1 (takes it from every window) and answers nothing: it
 *     lists no supported requests (none), lists some but not
 *     _NET_REQUEST_FRAME_EXTENTS (without), or lists that request too and
 *     never answers it (with). It manages no window. Prints "ready" once it
 *     runs, and "Alt+F1" each time it takes the combination.
 *   x_stand_in raise-when-covered
 *     A window of another program as large as the screen that brings itself
 *     up whenever a window covers part of it. Prints "shown" once it is on
 *     the screen, and "raised N" at each time it brought itself up.
 *   x_stand_in typed-into X Y WIDTH HEIGHT
 *     A window of another program that takes the keyboard as a terminal
 *     does (WM_HINTS input, nothing else), named "typed into me", at that
 *     place. Prints "shown" once it is on the screen, and "typed TEXT" at
 *     each key typed into it, TEXT being all it got so far (the letters,
 *     digits and signs of the keyboard's keys).
 *   (These three run until they are ended.)
 *   x_stand_in show-and-go X Y WIDTH HEIGHT
 *     A window of another program, all magenta (ff00ff), shown over that
 *     part of the screen and taken away again; what lay under it is left as
 *     the window's picture until its program paints it anew.
 *   x_stand_in pixel X Y
 *     Prints the colour the screen shows at X Y, as six hexadecimal digits
 *     (rrggbb).
 *   x_stand_in dark X Y WIDTH HEIGHT
 *     Prints how many pixels of that part of the screen are dark (each of
 *     red, green and blue below 80 hexadecimal): drawn text or lines there.
 *   x_stand_in shot FILE
 *     Writes what the screen shows to FILE, a PNG picture (what a failing
 *     test shows of the program).
 *   x_stand_in set-window ON NAME [WINDOW]
 *     Sets the property NAME of the X window ON to the X window WINDOW, of
 *     the type WINDOW (as a window manager names its own window), or, with
 *     no WINDOW, takes the property away; "root" is the root window. Ends
 *     once the display has done it.
 *   x_stand_in no-memory-exec COMMAND [ARGS...]
 *     Runs COMMAND where no executable memory file can be made, as on a
 *     system whose vm.memfd_noexec is 2: memfd_create asked for one
 *     (MFD_EXEC) fails with EACCES, for COMMAND and every process it
 *     starts. (Needs no display.) */
#include <errno.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <zlib.h>

static xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
  xcb_atom_t a = r ? r->atom : XCB_NONE;
  free(r);
  return a;
}

/* The key code of a key symbol, from the display's keyboard map. */
static xcb_keycode_t keycode_of(xcb_connection_t* c, uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  int count = setup->max_keycode - setup->min_keycode + 1;
  xcb_get_keyboard_mapping_reply_t* m =
      xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, (uint8_t)count), NULL);
  xcb_keycode_t found = 0;
  if (!m) return 0;
  xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(m);
  for (int i = 0; i < count && !found; ++i)
    for (int j = 0; j < m->keysyms_per_keycode; ++j)
      if (syms[i * m->keysyms_per_keycode + j] == keysym) {
        found = (xcb_keycode_t)(setup->min_keycode + i);
        break;
      }
  free(m);
  return found;
}

static int silent_wm(xcb_connection_t* c, xcb_screen_t* s, const char* lists) {
  xcb_window_t own = xcb_generate_id(c);
  xcb_create_window(c, 0, own, s->root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, NULL);
  xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, own, check, XCB_ATOM_WINDOW, 32, 1, &own);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, own, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 8, 6, "silent");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, s->root, check, XCB_ATOM_WINDOW, 32, 1, &own);
  if (strcmp(lists, "none") != 0) {
    xcb_atom_t supported[3] = {check, atom(c, "_NET_ACTIVE_WINDOW"), atom(c, "_NET_REQUEST_FRAME_EXTENTS")};
    int n = strcmp(lists, "with") == 0 ? 3 : 2;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, s->root, atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 32, n, supported);
  }
  xcb_keycode_t f1 = keycode_of(c, 0xffbe /* F1 */);
  if (!f1) {
    fprintf(stderr, "x_stand_in: the keyboard has no F1\n");
    return 1;
  }
  /* With and without Num Lock and Caps Lock, as window managers bind it. */
  const uint16_t locks[4] = {0, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK};
  for (int i = 0; i < 4; ++i) {
    xcb_generic_error_t* e = xcb_request_check(
        c, xcb_grab_key_checked(c, 1, s->root, (uint16_t)(XCB_MOD_MASK_1 | locks[i]), f1, XCB_GRAB_MODE_ASYNC,
                                XCB_GRAB_MODE_ASYNC));
    if (e) {
      fprintf(stderr, "x_stand_in: cannot bind Alt+F1 (error %d)\n", e->error_code);
      return 1;
    }
  }
  xcb_flush(c);
  printf("ready\n");
  fflush(stdout);
  xcb_generic_event_t* ev;
  while ((ev = xcb_wait_for_event(c))) {
    if ((ev->response_type & 0x7f) == XCB_KEY_PRESS) {
      printf("Alt+F1\n");
      fflush(stdout);
    }
    free(ev);
  }
  return 0;
}

static int raise_when_covered(xcb_connection_t* c, xcb_screen_t* s) {
  xcb_window_t w = xcb_generate_id(c);
  const uint32_t values[2] = {s->white_pixel, XCB_EVENT_MASK_VISIBILITY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, 0, 0, s->width_in_pixels, s->height_in_pixels, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 16, "always on top me");
  xcb_map_window(c, w);
  xcb_flush(c);
  long raised = 0;
  int shown = 0;
  xcb_generic_event_t* ev;
  while ((ev = xcb_wait_for_event(c))) {
    uint8_t type = ev->response_type & 0x7f;
    if (type == XCB_MAP_NOTIFY && !shown) {
      shown = 1;
      printf("shown\n");
      fflush(stdout);
    }
    if (type == XCB_VISIBILITY_NOTIFY && ((xcb_visibility_notify_event_t*)ev)->state != XCB_VISIBILITY_UNOBSCURED) {
      const uint32_t above = XCB_STACK_MODE_ABOVE;
      xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
      xcb_flush(c);
      printf("raised %ld\n", ++raised);
      fflush(stdout);
    }
    free(ev);
  }
  return 0;
}

static int typed_into(xcb_connection_t* c, xcb_screen_t* s, int x, int y, int width, int height) {
  xcb_window_t w = xcb_generate_id(c);
  const uint32_t values[2] = {s->white_pixel, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, (int16_t)x, (int16_t)y, (uint16_t)width, (uint16_t)height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 13, "typed into me");
  /* WM_HINTS: the input hint, set (a window manager gives it the keyboard). */
  const uint32_t hints[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
  /* WM_NORMAL_HINTS: the place and size asked for by the user, kept by a
     window manager. */
  uint32_t size[18] = {0};
  size[0] = 1 | 2; /* USPosition, USSize */
  size[1] = (uint32_t)x;
  size[2] = (uint32_t)y;
  size[3] = (uint32_t)width;
  size[4] = (uint32_t)height;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, size);
  xcb_map_window(c, w);
  xcb_flush(c);
  const xcb_setup_t* setup = xcb_get_setup(c);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  xcb_get_keyboard_mapping_reply_t* map = NULL;
  char typed[4096] = "";
  size_t length = 0;
  int shown = 0;
  xcb_generic_event_t* ev;
  while ((ev = xcb_wait_for_event(c))) {
    uint8_t type = ev->response_type & 0x7f;
    if (type == XCB_MAP_NOTIFY && !shown) {
      shown = 1;
      printf("shown\n");
      fflush(stdout);
    }
    if (type == XCB_MAPPING_NOTIFY) {
      free(map);
      map = NULL;
    }
    if (type == XCB_KEY_PRESS) {
      const xcb_key_press_event_t* k = (xcb_key_press_event_t*)ev;
      if (!map)
        map = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, (uint8_t)count), NULL);
      uint32_t sym = 0;
      if (map && k->detail >= setup->min_keycode && k->detail - setup->min_keycode < count) {
        const int column = (k->state & XCB_MOD_MASK_SHIFT) && map->keysyms_per_keycode > 1 ? 1 : 0;
        sym = xcb_get_keyboard_mapping_keysyms(map)[(k->detail - setup->min_keycode) * map->keysyms_per_keycode + column];
      }
      if (sym >= 0x20 && sym < 0x7f && length + 1 < sizeof typed) {
        typed[length++] = (char)sym;
        typed[length] = 0;
        printf("typed %s\n", typed);
        fflush(stdout);
      }
    }
    free(ev);
  }
  free(map);
  return 0;
}

static int show_and_go(xcb_connection_t* c, xcb_screen_t* s, int x, int y, int width, int height) {
  xcb_window_t w = xcb_generate_id(c);
  /* (Placed by itself: no window manager moves it.) */
  const uint32_t values[3] = {0xff00ff, 1, XCB_EVENT_MASK_EXPOSURE};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, (int16_t)x, (int16_t)y, (uint16_t)width, (uint16_t)height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  xcb_map_window(c, w);
  xcb_flush(c);
  /* Shown (its background painted) once it is told to draw. */
  xcb_generic_event_t* ev;
  while ((ev = xcb_wait_for_event(c))) {
    int exposed = (ev->response_type & 0x7f) == XCB_EXPOSE;
    free(ev);
    if (exposed) break;
  }
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
  xcb_unmap_window(c, w);
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
  return 0;
}

static int pixel(xcb_connection_t* c, xcb_screen_t* s, int x, int y) {
  xcb_get_image_reply_t* r = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, s->root, (int16_t)x, (int16_t)y, 1, 1, 0xffffffff), NULL);
  if (!r || xcb_get_image_data_length(r) < 3) {
    fprintf(stderr, "x_stand_in: cannot read the screen at %d %d\n", x, y);
    free(r);
    return 1;
  }
  const uint8_t* d = xcb_get_image_data(r);
  /* 24 and 32 bits a pixel: blue, green, red. */
  printf("%02x%02x%02x\n", d[2], d[1], d[0]);
  free(r);
  return 0;
}

static int dark(xcb_connection_t* c, xcb_screen_t* s, int x, int y, int w, int h) {
  long count = 0;
  /* A row at a time: a part of the screen may exceed a request's size. */
  for (int row = 0; row < h; ++row) {
    xcb_get_image_reply_t* r = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, s->root, (int16_t)x, (int16_t)(y + row), (uint16_t)w, 1, 0xffffffff),
        NULL);
    if (!r || xcb_get_image_data_length(r) < 3 * w) {
      fprintf(stderr, "x_stand_in: cannot read the screen at %d %d\n", x, y + row);
      free(r);
      return 1;
    }
    const uint8_t* d = xcb_get_image_data(r);
    const int bytes = xcb_get_image_data_length(r) / w;
    for (int i = 0; i < w; ++i)
      if (d[i * bytes] < 0x80 && d[i * bytes + 1] < 0x80 && d[i * bytes + 2] < 0x80) ++count;
    free(r);
  }
  printf("%ld\n", count);
  return 0;
}

static void chunk(FILE* f, const char* type, const unsigned char* data, uint32_t length) {
  unsigned char head[8] = {(unsigned char)(length >> 24), (unsigned char)(length >> 16), (unsigned char)(length >> 8),
                           (unsigned char)length, (unsigned char)type[0], (unsigned char)type[1],
                           (unsigned char)type[2], (unsigned char)type[3]};
  fwrite(head, 1, 8, f);
  if (length) fwrite(data, 1, length, f);
  uLong crc = crc32(crc32(0, NULL, 0), head + 4, 4);
  if (length) crc = crc32(crc, data, length);
  unsigned char tail[4] = {(unsigned char)(crc >> 24), (unsigned char)(crc >> 16), (unsigned char)(crc >> 8),
                           (unsigned char)crc};
  fwrite(tail, 1, 4, f);
}

static int shot(xcb_connection_t* c, xcb_screen_t* s, const char* file) {
  const int w = s->width_in_pixels, h = s->height_in_pixels;
  unsigned char* raw = malloc((size_t)(w * 3 + 1) * h);
  if (!raw) return 1;
  /* A band of rows at a time: a whole screen may exceed a request's size. */
  for (int y0 = 0; y0 < h; y0 += 64) {
    const int rows = h - y0 < 64 ? h - y0 : 64;
    xcb_get_image_reply_t* r = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, s->root, 0, (int16_t)y0, (uint16_t)w, (uint16_t)rows, 0xffffffff),
        NULL);
    if (!r) {
      free(raw);
      return 1;
    }
    const uint8_t* d = xcb_get_image_data(r);
    const int stride = xcb_get_image_data_length(r) / rows;
    const int bytes = stride / w;
    for (int y = 0; y < rows; ++y) {
      unsigned char* out = raw + (size_t)(y0 + y) * (w * 3 + 1);
      *out++ = 0;
      for (int x = 0; x < w; ++x) {
        const uint8_t* px = d + y * stride + x * bytes;
        *out++ = px[2];
        *out++ = px[1];
        *out++ = px[0];
      }
    }
    free(r);
  }
  uLongf packedSize = compressBound((uLong)(w * 3 + 1) * h);
  unsigned char* packed = malloc(packedSize);
  FILE* f = fopen(file, "wb");
  if (!packed || !f || compress(packed, &packedSize, raw, (uLong)(w * 3 + 1) * h) != Z_OK) {
    fprintf(stderr, "x_stand_in: cannot write %s\n", file);
    return 1;
  }
  fwrite("\x89PNG\r\n\x1a\n", 1, 8, f);
  const unsigned char ihdr[13] = {(unsigned char)(w >> 24), (unsigned char)(w >> 16), (unsigned char)(w >> 8),
                                  (unsigned char)w, (unsigned char)(h >> 24), (unsigned char)(h >> 16),
                                  (unsigned char)(h >> 8), (unsigned char)h, 8, 2, 0, 0, 0};
  chunk(f, "IHDR", ihdr, 13);
  chunk(f, "IDAT", packed, (uint32_t)packedSize);
  chunk(f, "IEND", NULL, 0);
  fclose(f);
  free(packed);
  free(raw);
  return 0;
}

static int set_window(xcb_connection_t* c, xcb_screen_t* s, int argc, char** argv) {
  xcb_window_t on = strcmp(argv[2], "root") == 0 ? s->root : (xcb_window_t)strtoul(argv[2], NULL, 0);
  xcb_atom_t name = atom(c, argv[3]);
  xcb_void_cookie_t done;
  if (argc == 5) {
    xcb_window_t value = strcmp(argv[4], "root") == 0 ? s->root : (xcb_window_t)strtoul(argv[4], NULL, 0);
    done = xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, on, name, XCB_ATOM_WINDOW, 32, 1, &value);
  } else {
    done = xcb_delete_property_checked(c, on, name);
  }
  xcb_generic_error_t* error = xcb_request_check(c, done);
  if (error) {
    fprintf(stderr, "x_stand_in: cannot set %s on the window %s (X error %d)\n", argv[3], argv[2], error->error_code);
    free(error);
    return 1;
  }
  return 0;
}

/* memfd_create's word for an executable memory file. */
#define MEMORY_FILE_EXECUTABLE 0x10u

static int no_memory_exec(char** command) {
  struct sock_filter filter[] = {
      /* (Calls of another architecture's numbers are let through.) */
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_memfd_create, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      /* The flags, the second argument (its low half on this machine). */
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[1])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, MEMORY_FILE_EXECUTABLE, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {sizeof filter / sizeof filter[0], filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    fprintf(stderr, "x_stand_in: cannot refuse executable memory files: %s\n", strerror(errno));
    return 1;
  }
  execvp(command[0], command);
  fprintf(stderr, "x_stand_in: cannot run %s: %s\n", command[0], strerror(errno));
  return 1;
}

int main(int argc, char** argv) {
  if (argc >= 3 && strcmp(argv[1], "no-memory-exec") == 0) return no_memory_exec(argv + 2);
  int screen_no = 0;
  xcb_connection_t* c = xcb_connect(NULL, &screen_no);
  if (xcb_connection_has_error(c)) {
    fprintf(stderr, "x_stand_in: no display\n");
    return 1;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_no; ++i) xcb_screen_next(&it);
  if (argc == 3 && strcmp(argv[1], "silent-wm") == 0) return silent_wm(c, it.data, argv[2]);
  if (argc == 2 && strcmp(argv[1], "raise-when-covered") == 0) return raise_when_covered(c, it.data);
  if (argc == 6 && strcmp(argv[1], "typed-into") == 0)
    return typed_into(c, it.data, atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
  if (argc == 6 && strcmp(argv[1], "show-and-go") == 0)
    return show_and_go(c, it.data, atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
  if (argc == 4 && strcmp(argv[1], "pixel") == 0) return pixel(c, it.data, atoi(argv[2]), atoi(argv[3]));
  if (argc == 6 && strcmp(argv[1], "dark") == 0)
    return dark(c, it.data, atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
  if (argc == 3 && strcmp(argv[1], "shot") == 0) return shot(c, it.data, argv[2]);
  if ((argc == 4 || argc == 5) && strcmp(argv[1], "set-window") == 0) return set_window(c, it.data, argc, argv);
  fprintf(stderr,
          "usage: x_stand_in silent-wm none|without|with | raise-when-covered | typed-into X Y WIDTH HEIGHT | "
          "show-and-go X Y WIDTH HEIGHT | "
          "pixel X Y | dark X Y WIDTH HEIGHT | shot FILE | set-window ON NAME [WINDOW] | "
          "no-memory-exec COMMAND [ARGS...]\n");
  return 2;
}
