#include "host_platform.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#  include <io.h>
#  include <sys/stat.h>
#  include <windows.h>
#  define hostDup _dup
#  define hostDup2 _dup2
#  define hostClose _close
#  define hostRead _read
#  define hostUnlink _unlink
#else
#  include <dlfcn.h>
#  include <unistd.h>
#  define hostDup dup
#  define hostDup2 dup2
#  define hostClose close
#  define hostRead read
#  define hostUnlink unlink
#endif

/* ---- loading ---------------------------------------------------------------------------- */

#if defined(_WIN32)

/* The DLLs are staged in bin\ next to the program, as an installed host would keep them. */
static void stagedPath(const char *name, char *path, size_t size) {
  char self[MAX_PATH];
  DWORD length = GetModuleFileNameA(NULL, self, (DWORD)sizeof self);
  char *slash;
  if (length == 0 || length >= sizeof self) self[0] = '\0';
  slash = strrchr(self, '\\');
  if (slash != NULL) slash[1] = '\0';
  snprintf(path, size, "%sbin\\%s.dll", self, name);
}

void *hostLoad(const char *name) {
  char path[MAX_PATH + 32];
  HMODULE module;
  stagedPath(name, path, sizeof path);
  /* With a full path and this flag the loader looks for the DLL's own imports in the DLL's
   * directory first: that is how smoothel.dll finds sqpe.dll next to it. */
  module = LoadLibraryExA(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == NULL) printf("LoadLibrary(%s) failed: error %lu\n", path, GetLastError());
  return (void *)module;
}

const char *hostModulePath(const char *name, char *buffer, size_t size) {
  char file[64];
  HMODULE module;
  snprintf(file, sizeof file, "%s.dll", name);
  module = GetModuleHandleA(file);
  buffer[0] = '\0';
  if (module != NULL && size > 0) {
    DWORD length = GetModuleFileNameA(module, buffer, (DWORD)size);
    if (length == 0 || length >= size) buffer[0] = '\0';
  }
  return buffer;
}

/* GetProcAddress hands back a FARPROC for functions and variables alike. */
HostFn hostFunction(void *library, const char *name) {
  return (HostFn)GetProcAddress((HMODULE)library, name);
}

void *hostVariable(void *library, const char *name) {
  FARPROC address = GetProcAddress((HMODULE)library, name);
  void *data;
  memcpy(&data, &address, sizeof data);
  return data;
}

#else

static const char *libraryFile(const char *name) {
  if (strcmp(name, "cumulon") == 0) return HOST_CUMULON_PATH;
  if (strcmp(name, "smoothel") == 0) return HOST_SMOOTHEL_PATH;
  if (strcmp(name, "sqpe") == 0) return HOST_SQPE_PATH;
  return name;
}

void *hostLoad(const char *name) {
  void *library = dlopen(libraryFile(name), RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) printf("dlopen(%s) failed: %s\n", libraryFile(name), dlerror());
  return library;
}

const char *hostModulePath(const char *name, char *buffer, size_t size) {
  void *library = dlopen(libraryFile(name), RTLD_NOW | RTLD_NOLOAD);
  buffer[0] = '\0';
  if (library != NULL) {
    snprintf(buffer, size, "%s", libraryFile(name));
    dlclose(library);
  }
  return buffer;
}

HostFn hostFunction(void *library, const char *name) {
  void *address = dlsym(library, name);
  HostFn function;
  memcpy(&function, &address, sizeof function);
  return function;
}

void *hostVariable(void *library, const char *name) { return dlsym(library, name); }

#endif

/* ---- stream capture --------------------------------------------------------------------- */

static const char *const kCaptureFiles[2] = {"windows_host.stdout", "windows_host.stderr"};
static int savedFds[2] = {-1, -1};
static int captureFds[2] = {-1, -1};

static int openCaptureFile(const char *path) {
#if defined(_WIN32)
  return _open(path, _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  return open(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
#endif
}

static size_t readBack(int fd, char *buffer, size_t size) {
  size_t total = 0;
#if defined(_WIN32)
  _lseek(fd, 0, SEEK_SET);
#else
  lseek(fd, 0, SEEK_SET);
#endif
  while (total + 1 < size) {
    int got = (int)hostRead(fd, buffer + total, (unsigned)(size - 1 - total));
    if (got <= 0) break;
    total += (size_t)got;
  }
  buffer[total] = '\0';
  return total;
}

void hostCaptureBegin(void) {
  int stream;
  /* What the host printed so far belongs to the real streams, not to the capture. */
  fflush(NULL);
  for (stream = 0; stream < 2; ++stream) {
    savedFds[stream] = hostDup(stream + 1);
    captureFds[stream] = openCaptureFile(kCaptureFiles[stream]);
    if (savedFds[stream] >= 0 && captureFds[stream] >= 0) hostDup2(captureFds[stream], stream + 1);
  }
}

void hostCaptureEnd(HostStreams *streams) {
  int stream;
  /* Lines still in the C runtime's buffers belong to the call. The libraries write through
   * the same runtime (msvcrt.dll on Windows) as this program, so this flush reaches them. */
  fflush(NULL);
  for (stream = 0; stream < 2; ++stream) {
    if (savedFds[stream] >= 0) {
      hostDup2(savedFds[stream], stream + 1);
      hostClose(savedFds[stream]);
      savedFds[stream] = -1;
    }
  }
  streams->outLength = 0;
  streams->errLength = 0;
  streams->out[0] = '\0';
  streams->err[0] = '\0';
  if (captureFds[0] >= 0) streams->outLength = readBack(captureFds[0], streams->out, sizeof streams->out);
  if (captureFds[1] >= 0) streams->errLength = readBack(captureFds[1], streams->err, sizeof streams->err);
  for (stream = 0; stream < 2; ++stream) {
    if (captureFds[stream] >= 0) hostClose(captureFds[stream]);
    captureFds[stream] = -1;
  }
}

void hostCaptureCleanUp(void) {
  hostUnlink(kCaptureFiles[0]);
  hostUnlink(kCaptureFiles[1]);
}

/* ---- calls from a misaligned stack ------------------------------------------------------ */

#if defined(__i386__) && defined(__GNUC__)

#  if defined(_WIN32)
#    define HOST_ASM_NAME(name) "_" #name
#  else
#    define HOST_ASM_NAME(name) #name
#  endif

/* hostCallAt(fn, args, count, offset): below its own frame it builds an argument block whose
 * first word sits `offset` bytes past a 16-byte boundary, copies the arguments into it and
 * calls fn; esp is then restored from ebp, whoever popped the arguments. */
__asm__(".text\n"
        ".globl " HOST_ASM_NAME(hostCallAt) "\n"
        HOST_ASM_NAME(hostCallAt) ":\n"
        "  pushl %ebp\n"
        "  movl %esp, %ebp\n"
        "  pushl %esi\n"
        "  pushl %edi\n"
        "  movl 12(%ebp), %esi\n"      /* args */
        "  movl 16(%ebp), %ecx\n"      /* count */
        "  leal 0(,%ecx,4), %eax\n"
        "  movl %esp, %edi\n"
        "  subl %eax, %edi\n"
        "  subl $32, %edi\n"
        "  andl $-16, %edi\n"
        "  addl 20(%ebp), %edi\n"      /* offset */
        "  movl %edi, %esp\n"
        "  cld\n"
        "  rep movsl\n"
        "  movl 8(%ebp), %eax\n"
        "  call *%eax\n"
        "  leal -8(%ebp), %esp\n"
        "  popl %edi\n"
        "  popl %esi\n"
        "  popl %ebp\n"
        "  ret\n"
        /* hostStackProbe: the stack pointer as it was at the caller's call instruction. */
        ".globl " HOST_ASM_NAME(hostStackProbe) "\n"
        HOST_ASM_NAME(hostStackProbe) ":\n"
        "  leal 4(%esp), %eax\n"
        "  ret\n");

void hostStackProbe(void);

size_t hostStackOffsets(const int **offsets) {
  static const int kOffsets[] = {-1, 0, 4, 8, 12};
  *offsets = kOffsets;
  return sizeof kOffsets / sizeof kOffsets[0];
}

int hostMeasureStackOffset(int offset) {
  return (int)(hostCallAt(hostStackProbe, NULL, 0, offset) & 15u);
}

#else

size_t hostStackOffsets(const int **offsets) {
  static const int kOffsets[] = {-1};
  *offsets = kOffsets;
  return 1;
}

uintptr_t hostCallAt(HostFn fn, void *const *args, int count, int offset) {
  (void)fn;
  (void)args;
  (void)count;
  (void)offset;
  return 0;
}

int hostMeasureStackOffset(int offset) { return offset; }

#endif
