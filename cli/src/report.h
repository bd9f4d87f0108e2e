// The three renderings of a report (text for people, CSV and JSON for pipes) and the pictures.
#pragma once

#include <string>

#include "analysis.h"

namespace depreport {

std::string textReport(const Report &report);

// Long form, one number a row: section,name,i,j,x1,...,xD,value,status, D the larger of 2 and
// the number of predictors. Coordinates go in x1.. (u and v for the copula, the lower bin
// edges for the histogram, the prediction point for the regression, the target for the BB
// inversion).
std::string csvReport(const Report &report);

std::string jsonReport(const Report &report);

// scatter.svg (the data with the regression curve), copula.svg (the empirical copula as a
// heat map) and, with --bb-fit, bb_contours.svg (its contours against the best family's) in
// `dir`, which is made when missing. Throws InputError when it cannot write.
void writeSvgs(const Report &report, const std::string &dir);

}  // namespace depreport
