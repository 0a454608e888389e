/* Measures how long two programs take from process start to their main window being mapped, under
 * the X display named by DISPLAY. The runs alternate between the two programs so that both see the
 * same machine load; the medians and their ratio are printed.
 *
 * Usage: startup_timer [-n RUNS] [-t TITLE] PROGRAM REFERENCE
 *
 * "Mapped" is the MapNotify of the program's toplevel, seen by this client, which selects
 * SubstructureNotify on the root window before the program is spawned; the clock starts right
 * before the spawn. Each program is started by its absolute path with no arguments and this
 * process's environment, and is stopped with SIGTERM once its window is mapped. */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

enum { max_runs = 1001, wait_ms = 20000 };

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec / 1e6;
}

static int title_matches(Display* display, Window window, const char* title) {
  char* name = NULL;
  if (!XFetchName(display, window, &name) || !name) return 0;
  int same = strcmp(name, title) == 0;
  XFree(name);
  return same;
}

/* Ends the program by pid and reaps it; SIGKILL when SIGTERM has not ended it within two seconds. */
static void stop(pid_t pid) {
  kill(pid, SIGTERM);
  for (double deadline = now_ms() + 2000; now_ms() < deadline;) {
    if (waitpid(pid, NULL, WNOHANG) == pid) return;
    usleep(2000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, NULL, 0);
}

static pid_t spawn_quiet(char* program) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char* argv[] = {program, NULL};
  pid_t pid = -1;
  int error = posix_spawn(&pid, program, &actions, NULL, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error) {
    fprintf(stderr, "startup_timer: cannot start %s: %s\n", program, strerror(error));
    return -1;
  }
  return pid;
}

/* Waits for the MapNotify of a toplevel titled TITLE; returns its time, or a negative value when the
 * program exits or the wait times out first. */
static double wait_for_map(Display* display, pid_t pid, const char* title, double deadline) {
  Window root = DefaultRootWindow(display);
  while (now_ms() < deadline) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      double at = now_ms();
      if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect &&
          title_matches(display, event.xmap.window, title))
        return at;
    }
    if (waitpid(pid, NULL, WNOHANG) == pid) return -1;
    struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 5);
  }
  return -2;
}

/* One timed start of PROGRAM; returns milliseconds, or a negative value after printing why not. */
static double time_one_start(Display* display, char* program, const char* title) {
  XSync(display, True);
  double start = now_ms();
  pid_t pid = spawn_quiet(program);
  if (pid < 0) return -1;
  double mapped = wait_for_map(display, pid, title, start + wait_ms);
  if (mapped == -1) {
    fprintf(stderr, "startup_timer: %s exited before mapping its window\n", program);
    return -1;
  }
  stop(pid);
  if (mapped < 0) {
    fprintf(stderr, "startup_timer: %s mapped no window titled \"%s\" in %d ms\n", program, title, wait_ms);
    return -1;
  }
  return mapped - start;
}

static int by_value(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static double median(double* values, int count) {
  qsort(values, (size_t)count, sizeof *values, by_value);
  return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

/* Prints the median, minimum and maximum of TIMES (sorting them) and returns the median. */
static double print_summary(const char* program, double* times, int runs) {
  double m = median(times, runs);
  printf("%-60s median %8.2f ms  min %8.2f ms  max %8.2f ms  (%d runs)\n", program, m, times[0],
         times[runs - 1], runs);
  return m;
}

static int usage(void) {
  fprintf(stderr, "usage: startup_timer [-n RUNS] [-t TITLE] PROGRAM REFERENCE\n");
  return 2;
}

int main(int argc, char** argv) {
  int runs = 21;
  const char* title = "Dastrel Web Server Configuration";
  int option;
  while ((option = getopt(argc, argv, "n:t:")) != -1) {
    if (option == 'n')
      runs = atoi(optarg);
    else if (option == 't')
      title = optarg;
    else
      return usage();
  }
  if (argc - optind != 2 || runs < 1 || runs > max_runs) return usage();
  char* programs[2] = {argv[optind], argv[optind + 1]};

  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "startup_timer: cannot open the display \"%s\"\n", XDisplayName(NULL));
    return 1;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

  static double times[2][max_runs];
  /* One untimed start of each fills the caches that every later start finds warm. */
  for (int p = 0; p < 2; ++p)
    if (time_one_start(display, programs[p], title) < 0) return 1;
  for (int run = 0; run < runs; ++run)
    for (int p = 0; p < 2; ++p) {
      /* Alternate which program goes first, so neither always follows the other. */
      int which = run % 2 ? 1 - p : p;
      double ms = time_one_start(display, programs[which], title);
      if (ms < 0) return 1;
      times[which][run] = ms;
    }

  double medians[2];
  for (int p = 0; p < 2; ++p) medians[p] = print_summary(programs[p], times[p], runs);
  printf("ratio program/reference (medians): %.3f\n", medians[0] / medians[1]);
  XCloseDisplay(display);
  return 0;
}
