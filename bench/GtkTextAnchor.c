/* The anchor of the memo benchmark (MemoControlBench.cpp): a GTK text view
 * given the same text and the same steps as the memo, a native program of
 * its own that times each step by its thread's processor time and prints it.
 *
 *   gtk_text_anchor TEXT_FILE PASTE_FILE WRAP     (DISPLAY set)
 *     TEXT_FILE   the text, UTF-8
 *     PASTE_FILE  what the clipboard holds for the paste step, UTF-8
 *     WRAP        1: wrapped at words (and between Chinese characters),
 *                 0: not wrapped
 *
 * The view stands as the memo does: 512 x 70 in a window of 600 x 200, a
 * vertical scroll bar, the font the program's 宋体 9 is drawn in (WenQuanYi
 * Micro Hei, 9 points). Each step is the key's own action (the view's
 * key bindings' signals) and ends when GTK has nothing left to do: every
 * event handled, the view drawn, its lines laid out in the background.
 * Printed after each step, flushed: "STEP SECONDS", the steps
 *   shown     the text given to the view, the window shown
 *   end       Ctrl+End
 *   pageup    ten PageUps, one after the other
 *   pagedown  ten PageDowns
 *   keyend    a character typed at the text's end
 *   keystart  a character typed at its start
 *   paste     the clipboard's text pasted at the end
 *   copyall   Ctrl+A and Ctrl+C
 * and "done". The caller may stop it at any point (a step past its budget).
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double ThreadSeconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static gboolean Stop(gpointer Flag) {
  *(gboolean*)Flag = TRUE;
  return G_SOURCE_REMOVE;
}

/* Until GTK has nothing left to do: what is pending handled, then a wait of
 * a few frames (the view draws at the next frame of its clock, and lays out
 * the rest of the text in the background meanwhile), twice over. The waits
 * take no processor time. */
static void Settle(void) {
  GdkDisplay* display = gdk_display_get_default();
  for (int round = 0; round < 2; ++round) {
    gdk_display_sync(display);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    gboolean over = FALSE;
    g_timeout_add(50, Stop, &over);
    while (!over) gtk_main_iteration_do(TRUE);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }
}

static char* ReadFile(const char* Path) {
  gchar* text = NULL;
  gsize length = 0;
  GError* error = NULL;
  if (!g_file_get_contents(Path, &text, &length, &error)) {
    fprintf(stderr, "gtk_text_anchor: %s\n", error->message);
    exit(1);
  }
  return text;
}

static void Report(const char* Step, double Seconds) {
  printf("%s %.6f\n", Step, Seconds);
  fflush(stdout);
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: gtk_text_anchor TEXT_FILE PASTE_FILE WRAP\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  char* text = ReadFile(argv[1]);
  char* pasted = ReadFile(argv[2]);
  const gboolean wrap = atoi(argv[3]) != 0;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 600, 200);
  gtk_window_move(GTK_WINDOW(window), 40, 300);
  GtkWidget* fixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(window), fixed);
  GtkWidget* scrolled = gtk_scrolled_window_new(NULL, NULL);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), wrap ? GTK_POLICY_NEVER : GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_ALWAYS);
  gtk_widget_set_size_request(scrolled, 512, 70);
  gtk_fixed_put(GTK_FIXED(fixed), scrolled, 20, 20);
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), wrap ? GTK_WRAP_WORD_CHAR : GTK_WRAP_NONE);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "textview { font: 9pt \"WenQuanYi Micro Hei\"; }", -1, NULL);
  gtk_style_context_add_provider(gtk_widget_get_style_context(view), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_container_add(GTK_CONTAINER(scrolled), view);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  /* The window comes up empty first, as the memo's form does before the
   * memo is given its text. */
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  Settle();

  double t = ThreadSeconds();
  gtk_text_buffer_set_text(buffer, text, -1);
  Settle();
  Report("shown", ThreadSeconds() - t);

  t = ThreadSeconds();
  g_signal_emit_by_name(view, "move-cursor", GTK_MOVEMENT_BUFFER_ENDS, 1, FALSE);
  Settle();
  Report("end", ThreadSeconds() - t);

  /* (Each key handled and drawn before the next, as a user presses them.) */
  double sum = 0;
  for (int i = 0; i < 10; ++i) {
    t = ThreadSeconds();
    g_signal_emit_by_name(view, "move-cursor", GTK_MOVEMENT_PAGES, -1, FALSE);
    Settle();
    sum += ThreadSeconds() - t;
  }
  Report("pageup", sum);
  sum = 0;
  for (int i = 0; i < 10; ++i) {
    t = ThreadSeconds();
    g_signal_emit_by_name(view, "move-cursor", GTK_MOVEMENT_PAGES, 1, FALSE);
    Settle();
    sum += ThreadSeconds() - t;
  }
  Report("pagedown", sum);

  g_signal_emit_by_name(view, "move-cursor", GTK_MOVEMENT_BUFFER_ENDS, 1, FALSE);
  Settle();
  t = ThreadSeconds();
  g_signal_emit_by_name(view, "insert-at-cursor", "好");
  Settle();
  Report("keyend", ThreadSeconds() - t);

  g_signal_emit_by_name(view, "move-cursor", GTK_MOVEMENT_BUFFER_ENDS, -1, FALSE);
  Settle();
  t = ThreadSeconds();
  g_signal_emit_by_name(view, "insert-at-cursor", "好");
  Settle();
  Report("keystart", ThreadSeconds() - t);

  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, pasted, -1);
  g_signal_emit_by_name(view, "move-cursor", GTK_MOVEMENT_BUFFER_ENDS, 1, FALSE);
  Settle();
  const gint before = gtk_text_buffer_get_char_count(buffer);
  t = ThreadSeconds();
  g_signal_emit_by_name(view, "paste-clipboard");
  /* (The clipboard's text comes back by the display's selection: until it
   * is in.) */
  for (int i = 0; i < 200 && gtk_text_buffer_get_char_count(buffer) == before; ++i) Settle();
  Settle();
  Report("paste", ThreadSeconds() - t);
  if (gtk_text_buffer_get_char_count(buffer) == before) fprintf(stderr, "gtk_text_anchor: the paste did not come\n");

  t = ThreadSeconds();
  g_signal_emit_by_name(view, "select-all", TRUE);
  g_signal_emit_by_name(view, "copy-clipboard");
  Settle();
  Report("copyall", ThreadSeconds() - t);
  printf("done\n");
  fflush(stdout);
  g_free(text);
  g_free(pasted);
  return 0;
}
