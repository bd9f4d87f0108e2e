/* The release of smoothel that these headers describe: the same number as cumulon's (the
 * two libraries are released together), carried here too so that smoothel's headers stand
 * alone.
 *
 * The number is set once, in the project() call of the top CMakeLists.txt; this header is
 * kept in the tree (not generated) so that builds without CMake, such as the R package,
 * compile the same headers, and CMake refuses to configure when the two disagree. A release
 * with a new major number may change kreg's contract; minor and patch releases keep every
 * export and its contract, and the shared library's SONAME carries the major number. */
#ifndef SMOOTHEL_VERSION_H
#define SMOOTHEL_VERSION_H

#define SMOOTHEL_VERSION_MAJOR 1
#define SMOOTHEL_VERSION_MINOR 0
#define SMOOTHEL_VERSION_PATCH 0
#define SMOOTHEL_VERSION_STRING "1.0.0"

#endif /* SMOOTHEL_VERSION_H */
