// Declarations of the LAPACK least-squares solvers (xGELS) that the fits call, linked through
// find_package(LAPACK). Column-major arrays; every caller checks `info`.
#pragma once

extern "C" {
void dgels_(const char* trans, const int* m, const int* n, const int* nrhs, double* a, const int* lda,
            double* b, const int* ldb, double* work, const int* lwork, int* info, size_t trans_len = 1);
void sgels_(const char* trans, const int* m, const int* n, const int* nrhs, float* a, const int* lda,
            float* b, const int* ldb, float* work, const int* lwork, int* info, size_t trans_len = 1);
}
