/* A host of the library: loads it with dlopen, as a client application does,
 * takes the entry table, keeps a ticket in memory and tickets in a folder,
 * and, given a job server, runs a whole session through the entry table:
 *
 *   create, login, a pushed user ticket read as a user record, the record
 *   written back, a file put and got back, a job sent with its progress
 *   events printed as they arrive, a second job held by the server and
 *   cancelled, a command and its reply, logout, destroy.
 *
 *   host_demo [library [server-host server-port]]
 *
 * Every step prints one line that ends in "ok" or "FAILED"; the last line
 * is "demo: N of M steps passed", and the exit status is 0 only when all
 * passed.
 *
 * The session works with scripts/demo, which runs the test job server:
 * after the login this program prints "logged in, callback URL <url>" and
 * waits up to TICKETLINK_DEMO_WAIT seconds (default 5) for the server to push
 * a user ticket; and where the session needs the job server itself (to hold
 * and release job requests) it prints "@jobserver <command>" and reads the
 * server's reply line from standard input.
 *
 * The login's user name and password come from TICKETLINK_DEMO_USER
 * (default "admin") and TICKETLINK_DEMO_PASSWORD (default empty), not from
 * the command line, where other users could read them. */
#include <dlfcn.h>
#include <inttypes.h>
#include <poll.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "ticketlink/ticketlink.h"

/* The product code sent with the login: its tickets include users and jobs. */
#define DEMO_PRODUCT_CODE 370743323u
#define DEMO_FIRST_JOB 101
#define DEMO_SECOND_JOB 102
#define DEMO_JOB_SIZE (2u << 20)

static int steps_run = 0;
static int steps_passed = 0;

/* Counts a step and prints its line: what happened, then ok or FAILED. */
static int Step(int ok, const char* format, ...) __attribute__((format(printf, 2, 3)));
static int Step(int ok, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ++steps_run;
  if (ok) ++steps_passed;
  printf("step %d: ", steps_run);
  vprintf(format, args);
  printf(": %s\n", ok ? "ok" : "FAILED");
  va_end(args);
  return ok;
}

/* What the host callbacks saw; they run on the library's threads. */
typedef struct SessionState {
  /* value form: the first value of a user ticket */
  atomic_int user_ticket; /* its id, -1 until one came */
  /* record form: the file transfers' ends */
  atomic_int put_done, put_code, get_done, get_code;
  /* record form: per job (index 0 the first, 1 the second) */
  atomic_int job_progress[2], job_last_percent[2], job_cancelled[2], job_done[2], job_error[2];
} SessionState;

static SessionState state;

static void Sleep10ms(void) {
  const struct timespec tick = {0, 10 * 1000 * 1000};
  nanosleep(&tick, NULL);
}

/* Waits up to `seconds` for *flag to become non-zero; whether it did. */
static int WaitFlag(atomic_int* flag, int seconds) {
  for (int i = 0; i < seconds * 100 && atomic_load(flag) == 0; ++i) Sleep10ms();
  return atomic_load(flag) != 0;
}

/* The value of `key` in a record-form event's records, or NULL. */
static const TICKET_MULTIPAR* Find(const TICKET_MULTIPAR* records, const char* key) {
  for (; records && records->key; ++records)
    if (strcmp(records->key, key) == 0) return records;
  return NULL;
}
static int32_t IntOf(const TICKET_MULTIPAR* records, const char* key, int32_t absent) {
  const TICKET_MULTIPAR* r = Find(records, key);
  return r && r->type == TICKET_VT_INT && r->value ? *(const int32_t*)r->value : absent;
}
static const char* TextOf(const TICKET_MULTIPAR* records, const char* key) {
  const TICKET_MULTIPAR* r = Find(records, key);
  return r && r->type == TICKET_VT_STRING && r->value ? (const char*)r->value : "";
}

/* The value form: a changed value's key path (never the value). */
static void OnValue(void* user, int32_t event, int32_t kind, int32_t connectId, int32_t ticketId,
                    int32_t ticketType, int32_t valueType, const char* text) {
  (void)user;
  (void)valueType;
  if (event == GUINOTIFICATION_SETPARAMETER && kind == 2 && ticketType == COM_RECORD_USER) {
    printf("  callback: connection %d, user ticket %d changed %s\n", connectId, ticketId,
           text ? text : "");
    int none = -1;
    atomic_compare_exchange_strong(&state.user_ticket, &none, ticketId);
  } else if (event == GUINOTIFICATION_CREATE) {
    printf("  callback: ticket (%d, %d) created\n", ticketType, ticketId);
  }
}

/* The record form: file and job events with their records. */
static void OnRecords(void* user, int32_t event, int32_t connectId, int32_t ticketId,
                      int32_t ticketType, const TICKET_MULTIPAR* records) {
  (void)user;
  (void)connectId;
  (void)ticketType;
  const int job = ticketId == DEMO_FIRST_JOB ? 0 : ticketId == DEMO_SECOND_JOB ? 1 : -1;
  switch (event) {
    case GUINOTIFICATION_PUTFILE:
    case GUINOTIFICATION_GETFILE: {
      const int32_t code = IntOf(records, "ErrorCode", -1);
      printf("  event %d (%s ended): %s, ErrorCode %d, \"%s\"\n", event,
             event == GUINOTIFICATION_PUTFILE ? "upload" : "download", TextOf(records, "Filename"),
             code, TextOf(records, "ErrorCodeMessage"));
      atomic_int* done = event == GUINOTIFICATION_PUTFILE ? &state.put_done : &state.get_done;
      atomic_store(event == GUINOTIFICATION_PUTFILE ? &state.put_code : &state.get_code, code);
      atomic_store(done, 1);
      return;
    }
    case GUINOTIFICATION_SENDJOB_START:
      printf("  job %d: event 16, started\n", ticketId);
      return;
    case GUINOTIFICATION_SENDJOB_PROGRESS: {
      const int32_t percent = IntOf(records, "Percentage", -1);
      printf("  job %d: event 17, %d%% sent\n", ticketId, percent);
      if (job >= 0) {
        atomic_fetch_add(&state.job_progress[job], 1);
        atomic_store(&state.job_last_percent[job], percent);
      }
      return;
    }
    case GUINOTIFICATION_SENDJOB_CANCELLED:
      printf("  job %d: event 19, cancelled\n", ticketId);
      if (job >= 0) atomic_store(&state.job_cancelled[job], 1);
      return;
    case GUINOTIFICATION_SENDJOB_DONE: {
      const int32_t code = IntOf(records, "ErrorCode", 0);
      if (code)
        printf("  job %d: event 11, ended with ErrorCode %d, \"%s\"\n", ticketId, code,
               TextOf(records, "ErrorCodeMessage"));
      else
        printf("  job %d: event 11, done\n", ticketId);
      if (job >= 0) {
        atomic_store(&state.job_error[job], code);
        atomic_store(&state.job_done[job], 1);
      }
      return;
    }
    default:
      return;
  }
}

/* Sends `command` to the job server through scripts/demo and reads the
 * reply line into `reply`. 1 when a reply came within 30 seconds. */
static int AskJobServer(const char* command, char* reply, size_t size) {
  printf("@jobserver %s\n", command);
  size_t used = 0;
  reply[0] = '\0';
  for (;;) {
    struct pollfd in = {STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, 30000) <= 0) return 0;
    char c;
    if (read(STDIN_FILENO, &c, 1) != 1) return 0;
    if (c == '\n') break;
    if (used + 1 < size) reply[used++] = c;
  }
  reply[used] = '\0';
  return 1;
}

/* The number after `"member":` in a reply line; -1 without one. */
static long Member(const char* reply, const char* member) {
  char pattern[64];
  snprintf(pattern, sizeof pattern, "\"%s\":", member);
  const char* at = strstr(reply, pattern);
  return at ? strtol(at + strlen(pattern), NULL, 10) : -1;
}

static int WriteBytes(const char* path, const char* bytes, size_t size) {
  FILE* f = fopen(path, "wb");
  if (!f) return 0;
  const int ok = fwrite(bytes, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

/* Whether the files at a and b hold the same bytes. */
static int SameBytes(const char* a, const char* b) {
  FILE* fa = fopen(a, "rb");
  FILE* fb = fopen(b, "rb");
  int same = fa && fb;
  while (same) {
    const int ca = fgetc(fa), cb = fgetc(fb);
    if (ca != cb) same = 0;
    if (ca == EOF || cb == EOF) break;
  }
  if (fa) fclose(fa);
  if (fb) fclose(fb);
  return same;
}

/* The steps between login and logout. */
static void Connected(const sComInterface* com, int64_t id, const char* folder) {
  /* A pushed user ticket, read as a user record. */
  const char* wait = getenv("TICKETLINK_DEMO_WAIT");
  const int seconds = wait ? atoi(wait) : 5;
  int ticket = -1;
  for (int i = 0; i < seconds * 100 && (ticket = atomic_load(&state.user_ticket)) < 0; ++i)
    Sleep10ms();
  sUserRecord user;
  memset(&user, 0, sizeof user);
  uint32_t size = sizeof user;
  int32_t status = ticket < 0 ? -1
                              : com->ComGetRecord(id, COM_RECORD_USER, COM_RECORD_OP_READ,
                                                  (uint32_t)ticket, &size, &user);
  Step(ticket >= 0 && status == 0 && user.cUserName[0],
       "pushed user ticket %d read as a user record (ComGetRecord %d): User/ID %d, name \"%s\", "
       "group %d, description \"%s\"",
       ticket, status, user.iUserID, user.cUserName, user.iUserGroup, user.cUserDescription);

  /* The record written back: the server takes the changed fields. */
  snprintf(user.cUserDescription, sizeof user.cUserDescription, "%s", "prepress and proofs");
  user.iUserGroup += 1;
  size = sizeof user;
  status = ticket < 0 ? -1
                      : com->ComChangeRecord(id, COM_RECORD_USER, COM_RECORD_OP_WRITE,
                                             (uint32_t)ticket, &size, &user);
  Step(status == 0,
       "user record written back (ComChangeRecord %d): group %d, description \"%s\", which the "
       "job server accepted",
       status, user.iUserGroup, user.cUserDescription);

  /* A file put, then got back. */
  char local[256], back[256];
  snprintf(local, sizeof local, "%s/proof.txt", folder);
  snprintf(back, sizeof back, "%s/proof-back.txt", folder);
  const char text[] = "proof of page 3: colours checked, ready to print\n";
  const int written = WriteBytes(local, text, sizeof text - 1);
  status = written ? com->ComPutFile(id, local, "demo/proof.txt") : -1;
  int ok = status == 0 && WaitFlag(&state.put_done, 20) && atomic_load(&state.put_code) == 0;
  Step(ok, "file %s put to the job server as demo/proof.txt (ComPutFile %d)", local, status);
  status = com->ComGetFile(id, back, "demo/proof.txt");
  ok = status == 0 && WaitFlag(&state.get_done, 20) && atomic_load(&state.get_code) == 0 &&
       SameBytes(local, back);
  Step(ok, "demo/proof.txt got back into %s with the same %zu bytes (ComGetFile %d)", back,
       sizeof text - 1, status);

  /* A job, its progress printed as the events arrive. */
  char job_file[256];
  snprintf(job_file, sizeof job_file, "%s/job.pdf", folder);
  char* bytes = calloc(DEMO_JOB_SIZE, 1);
  for (uint32_t i = 0; bytes && i < DEMO_JOB_SIZE; ++i) bytes[i] = (char)(i * 31 + (i >> 9));
  const int job_written = bytes && WriteBytes(job_file, bytes, DEMO_JOB_SIZE);
  free(bytes);
  sJobBlock job;
  memset(&job, 0, sizeof job);
  job.iUserID = 42;
  job.iWorkflowID = 6;
  job.iTicketID = DEMO_FIRST_JOB;
  job.iMultiFileMagic = 1;
  job.cWorkflowName = "proofs";
  status = job_written ? com->ComSendJob(id, &job, job_file, "job.pdf") : -1;
  ok = status == 0 && WaitFlag(&state.job_done[0], 60) && atomic_load(&state.job_error[0]) == 0 &&
       atomic_load(&state.job_last_percent[0]) == 100;
  Step(ok, "job %d (%u bytes) sent, %d progress events up to %d%% (ComSendJob %d)", DEMO_FIRST_JOB,
       DEMO_JOB_SIZE, atomic_load(&state.job_progress[0]), atomic_load(&state.job_last_percent[0]),
       status);

  /* A second job, held by the server at its first request and cancelled
   * there. An empty file goes in chunks (a create, then the last append),
   * so the cancel stops it before the second request. */
  char reply[256];
  char empty_file[256];
  snprintf(empty_file, sizeof empty_file, "%s/empty.pdf", folder);
  int held = 0;
  int32_t cancelled = -1;
  status = -1;
  if (AskJobServer("{\"hold\":\"sendjob\"}", reply, sizeof reply) &&
      WriteBytes(empty_file, "", 0)) {
    job.iTicketID = DEMO_SECOND_JOB;
    status = com->ComSendJob(id, &job, empty_file, "empty.pdf");
    for (int i = 0; status == 0 && i < 100 && held < 1; ++i) {
      if (!AskJobServer("{\"held\":\"sendjob\"}", reply, sizeof reply)) break;
      held = (int)Member(reply, "held");
      if (held < 1) Sleep10ms();
    }
    if (held >= 1) cancelled = com->ComCancelJob(id, "102");
    AskJobServer("{\"release\":\"sendjob\"}", reply, sizeof reply);
  }
  ok = held >= 1 && cancelled == 1 && WaitFlag(&state.job_done[1], 20) &&
       atomic_load(&state.job_cancelled[1]) && atomic_load(&state.job_error[1]) != 0;
  Step(ok,
       "job %d sent (ComSendJob %d), held by the job server at its first request, cancelled "
       "(ComCancelJob %d): event 19, then event 11 with an error",
       DEMO_SECOND_JOB, status, cancelled);

  /* A command with a command block, and the reply block. */
  sCommandBlock command;
  memset(&command, 0, sizeof command);
  memcpy(command.cMagic, COMMAND_BLOCK_MAGIC_LITTLE, 4);
  command.iSize = sizeof command;
  command.iParam0 = 1;
  snprintf(command.cPath1, sizeof command.cPath1, "%s", "status of job 1");
  const int32_t result = com->ComCommand(id, "remote.demo.status", sizeof command, &command);
  Step(memcmp(command.cMagic, COMMAND_BLOCK_MAGIC_LITTLE, 4) == 0 &&
           (uint32_t)result == command.iParam3 && result > 0,
       "command remote.demo.status answered %d: reply block iParam0 %u, iParam1 %u, iParam3 %u, "
       "cPath1 \"%.257s\"",
       result, command.iParam0, command.iParam1, command.iParam3, command.cPath1);
}

/* Creates a communication object, logs in to host:port, runs the session
 * and logs out and destroys the object. */
static void Session(const sComInterface* com, const char* host, const char* port) {
  const char* user = getenv("TICKETLINK_DEMO_USER");
  const char* password = getenv("TICKETLINK_DEMO_PASSWORD");
  sConnectBlock block;
  memset(&block, 0, sizeof block);
  block.iBlockVersion = CONNECT_BLOCK_PARTIAL_TABLE_VERSION;
  snprintf(block.cUserName, sizeof block.cUserName, "%s", user ? user : "admin");
  snprintf(block.cUserPassword, sizeof block.cUserPassword, "%s", password ? password : "");
  snprintf(block.cServerHost, sizeof block.cServerHost, "%s", host);
  block.iServerPort = (uint32_t)strtoul(port, NULL, 10);
  block.iUserID = DEMO_PRODUCT_CODE;
  block.iMajorVersion = 1;
  atomic_store(&state.user_ticket, -1);

  int32_t status = com->ComCreate(&block);
  if (!Step(status == 0, "communication object created (ComCreate %d), listener %s", status,
            block.cLocalEndpoint))
    return;
  status = com->ComLogin(&block);
  memset(block.cUserPassword, 0, sizeof block.cUserPassword);
  const int64_t id = (int64_t)block.iConnectID;
  MTICKET_INTERFACE* tickets = status == 0 ? com->ComGetTicketInterface(id) : NULL;
  const int callbacks = status == 0 && com->ComSetGUINotification(id, NULL, OnValue) == 0 &&
                        com->ComSetGUI2Notification(id, NULL, OnRecords, NULL) == 0;
  if (Step(status == 0 && tickets && callbacks,
           "logged in to %s:%u (ComLogin %d): connection %" PRId64
           ", user %u, access level %u, ticket container %s",
           host, block.iServerPort, status, id, block.iUserID, block.iAccessLevel,
           tickets ? "there" : "missing")) {
    printf("logged in, callback URL %s\n", block.cLocalEndpoint);
    char folder[] = "/tmp/ticketlink-demo-files-XXXXXX";
    if (mkdtemp(folder)) {
      Connected(com, id, folder);
      const char* names[] = {"proof.txt", "proof-back.txt", "job.pdf", "empty.pdf"};
      for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        char path[256];
        snprintf(path, sizeof path, "%s/%s", folder, names[i]);
        remove(path);
      }
      rmdir(folder);
    } else {
      Step(0, "a temporary folder for the files");
    }
    status = com->ComLogout(id);
    Step(status == 0 && com->ComGetTicketInterface(id) == NULL,
         "logged out (ComLogout %d), the connection's ticket container is gone", status);
  }
  status = com->ComDestroy(&block);
  Step(status == 0, "communication object destroyed (ComDestroy %d)", status);
}

int main(int argc, char** argv) {
  /* Line by line even into a pipe: scripts/demo reacts to lines. */
  setvbuf(stdout, NULL, _IOLBF, 0);
  const char* path = argc > 1 ? argv[1] : TICKETLINK_LIBRARY;
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return 1;
  }
  COM_GET_INTERFACE_FN get_interface = (COM_GET_INTERFACE_FN)dlsym(library, "ComGetInterface");
  if (!get_interface) {
    fprintf(stderr, "no ComGetInterface in %s\n", path);
    return 1;
  }
  sComInterface com;
  memset(&com, 0, sizeof com);
  com.cbSize = sizeof com;
  const uint64_t size = get_interface(&com);
  int filled = 1;
  const uint64_t* words = (const uint64_t*)&com;
  for (int word = 1; word <= 26; ++word) filled = filled && words[word] != 0;
  Step(size == sizeof com && com.cbSize == sizeof com && filled,
       "ComGetInterface returned %" PRIu64 " bytes, words 1 to 26 filled", size);

  const STICKET_FACTORY* factory = com.ComSTICKETFactory;
  STICKET_INTERFACE* ticket =
      factory && factory->cbSize >= sizeof *factory ? factory->pfnCreate(NULL) : NULL;
  int32_t copies = 2;
  const char* status = NULL;
  int32_t read_copies = 0;
  if (ticket) {
    ticket->pfnSetParameter(ticket->context, "Job/Identification/Status", TICKET_VT_STRING, "Ready",
                            TICKET_INDEX_SINGLE);
    ticket->pfnSetParameter(ticket->context, "Job/Copies", TICKET_VT_INT, &copies,
                            TICKET_INDEX_SINGLE);
    ticket->pfnGetParameter(ticket->context, "Job/Identification/Status", TICKET_VT_STRING, &status,
                            TICKET_INDEX_SINGLE);
    ticket->pfnGetParameter(ticket->context, "Job/Copies", TICKET_VT_INT, &read_copies,
                            TICKET_INDEX_SINGLE);
  }
  const int ready = status && strcmp(status, "Ready") == 0;
  if (ticket) factory->pfnRelease(&ticket);
  Step(ready && read_copies == copies && ticket == NULL,
       "memory ticket: Job/Identification/Status = %s, Job/Copies = %d, released",
       ready ? "Ready" : "?", read_copies);

  /* A local container keeps its persisted tickets as XML files in a folder:
   * release it, make it again over the same folder, and the ticket is back. */
  const MTICKET_FACTORY* containers = com.ComMTICKETFactory;
  char folder[] = "/tmp/ticketlink-demo-XXXXXX";
  int found = 0;
  int32_t id = -1;
  const char* again = NULL;
  if (containers && mkdtemp(folder)) {
    char base[64];
    snprintf(base, sizeof base, "%s/", folder);
    const char* types = "SYS,JOB";
    MTICKET_INTERFACE* local = containers->pfnCreateLocal(base, types);
    STICKET_INTERFACE* job = local ? local->pfnCreateNextTicket(local->context, 1, &id) : NULL;
    if (job)
      job->pfnSetParameter(job->context, "Job/Identification/Status", TICKET_VT_STRING, "Printing",
                           TICKET_INDEX_SINGLE);
    if (local) containers->pfnRelease(&local);
    local = job ? containers->pfnCreateLocal(base, types) : NULL;
    found = local && local->pfnGetParameter(local->context, 1, id, "Job/Identification/Status",
                                            TICKET_VT_STRING, &again, TICKET_INDEX_SINGLE);
    found = found && again && strcmp(again, "Printing") == 0;
    if (local) containers->pfnRelease(&local);
    char file[96];
    snprintf(file, sizeof file, "%sJOB_%04d.xml", base, id);
    remove(file);
    rmdir(folder);
  }
  Step(found,
       "local container: ticket (1, %d) came back from its file with "
       "Job/Identification/Status = %s",
       id, found ? "Printing" : "?");

  if (argc > 3) Session(&com, argv[2], argv[3]);

  dlclose(library);
  printf("demo: %d of %d steps passed\n", steps_passed, steps_run);
  return steps_passed == steps_run ? 0 : 1;
}
