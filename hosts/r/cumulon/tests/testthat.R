library(testthat)
library(cumulon)

test_check("cumulon")
