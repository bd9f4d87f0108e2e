/* The release of cumulon and smoothel that these headers describe (both libraries are
 * released together, with one number).
 *
 * The number is set once, in the project() call of the top CMakeLists.txt; this header is
 * kept in the tree (not generated) so that builds without CMake, such as the R package,
 * compile the same headers, and CMake refuses to configure when the two disagree. A release
 * with a new major number may change an export's contract; minor and patch releases keep
 * every export and its contract, and the shared libraries' SONAMEs carry the major number. */
#ifndef CUMULON_VERSION_H
#define CUMULON_VERSION_H

#define CUMULON_VERSION_MAJOR 1
#define CUMULON_VERSION_MINOR 0
#define CUMULON_VERSION_PATCH 0
#define CUMULON_VERSION_STRING "1.0.0"

#endif /* CUMULON_VERSION_H */
