// Prints which exp kreg's Gaussian kernel uses in this process (the self-check's choice,
// vector_exp.h) and, for each form, how many of a fixed sweep of kernel arguments it gives
// the C library's bits on. A plain program, so it runs in every build: under wine it shows
// that the Windows C library's exp, which matches neither replica, leaves the scalar call.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vector_exp.h"

int main() {
  using smoothel::ExpForm;
  std::printf("exp form: %s\n", smoothel::expFormName(smoothel::vectorExpForm()));
  std::vector<double> args;
  for (int i = 0; i < 100000; ++i) args.push_back(-0.5 * (static_cast<double>(i) * 0.0107));
  std::vector<double> got(args.size());
  for (ExpForm form : {ExpForm::fusedReplica, ExpForm::plainReplica}) {
    if (!smoothel::expReplica(form, args.data(), got.data(), args.size())) {
      std::printf("%s: does not run here\n", smoothel::expFormName(form));
      continue;
    }
    std::size_t same = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const double want = std::exp(args[i]);
      same += std::memcmp(&want, &got[i], sizeof want) == 0;
    }
    std::printf("%s: the C library's bits on %zu of %zu arguments\n", smoothel::expFormName(form),
                same, args.size());
  }
  return 0;
}
