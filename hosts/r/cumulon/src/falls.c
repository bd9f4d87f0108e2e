/* The number of pairs i < j with ranks[i] > ranks[j], by bottom-up merge sort: O(n log n)
 * time, one scratch vector of n ints. The count is exact in 64 bits and handed back as a
 * double (R has no 64-bit integer); above 2^53 it is rounded, once, at the end. */
#include <R.h>
#include <stdint.h>

void cumulon_falls(int *ranks, int *n, double *falls) {
  size_t len = (size_t)(*n > 0 ? *n : 0);
  int *a = ranks; /* .C handed us a copy: sorted in place */
  int *b = (int *)R_alloc(len > 0 ? len : 1, sizeof(int));
  int64_t count = 0;
  for (size_t width = 1; width < len; width *= 2) {
    for (size_t lo = 0; lo < len; lo += 2 * width) {
      size_t mid = lo + width < len ? lo + width : len;
      size_t hi = lo + 2 * width < len ? lo + 2 * width : len;
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        if (a[j] < a[i]) {
          count += (int64_t)(mid - i); /* every remaining left element is above a[j] */
          b[k++] = a[j++];
        } else {
          b[k++] = a[i++];
        }
      }
      while (i < mid) b[k++] = a[i++];
      while (j < hi) b[k++] = a[j++];
    }
    int *t = a;
    a = b;
    b = t;
  }
  *falls = (double)count;
}
