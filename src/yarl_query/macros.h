// Preprocessor helpers of the declaration macros: a call per field with its position.
#pragma once

#define YARL_QUERY_NTH_(_1,_2,_3,_4,_5,_6,_7,_8,_9,_10,_11,_12,_13,_14,_15,_16, N, ...) N
#define YARL_QUERY_COUNT(...) YARL_QUERY_NTH_(__VA_ARGS__, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1)
#define YARL_QUERY_CAT_(a, b) a##b
#define YARL_QUERY_CAT(a, b) YARL_QUERY_CAT_(a, b)
// M(data, index, field) for each field.
#define YARL_QUERY_FOR_EACH(M, data, ...) YARL_QUERY_CAT(YARL_QUERY_FE_, YARL_QUERY_COUNT(__VA_ARGS__))(M, data, 0, __VA_ARGS__)
#define YARL_QUERY_FE_1(M, d, i, x) M(d, i, x)
#define YARL_QUERY_FE_2(M, d, i, x, ...) M(d, i, x) YARL_QUERY_FE_1(M, d, (i + 1), __VA_ARGS__)
#define YARL_QUERY_FE_3(M, d, i, x, ...) M(d, i, x) YARL_QUERY_FE_2(M, d, (i + 1), __VA_ARGS__)
#define YARL_QUERY_FE_4(M, d, i, x, ...) M(d, i, x) YARL_QUERY_FE_3(M, d, (i + 1), __VA_ARGS__)
#define YARL_QUERY_FE_5(M, d, i, x, ...) M(d, i, x) YARL_QUERY_FE_4(M, d, (i + 1), __VA_ARGS__)
#define YARL_QUERY_FE_6(M, d, i, x, ...) M(d, i, x) YARL_QUERY_FE_5(M, d, (i + 1), __VA_ARGS__)
#define YARL_QUERY_FE_7(M, d, i, x, ...) M(d, i, x) YARL_QUERY_FE_6(M, d, (i + 1), __VA_ARGS__)
#define YARL_QUERY_FE_8(M, d, i, x, ...) M(d, i, x) YARL_QUERY_FE_7(M, d, (i + 1), __VA_ARGS__)
#define YARL_QUERY_FE_9(M, d, i, x, ...) M(d, i, x) YARL_QUERY_FE_8(M, d, (i + 1), __VA_ARGS__)
#define YARL_QUERY_FE_10(M, d, i, x, ...) M(d, i, x) YARL_QUERY_FE_9(M, d, (i + 1), __VA_ARGS__)
#define YARL_QUERY_FE_11(M, d, i, x, ...) M(d, i, x) YARL_QUERY_FE_10(M, d, (i + 1), __VA_ARGS__)
#define YARL_QUERY_FE_12(M, d, i, x, ...) M(d, i, x) YARL_QUERY_FE_11(M, d, (i + 1), __VA_ARGS__)
#define YARL_QUERY_FE_13(M, d, i, x, ...) M(d, i, x) YARL_QUERY_FE_12(M, d, (i + 1), __VA_ARGS__)
#define YARL_QUERY_FE_14(M, d, i, x, ...) M(d, i, x) YARL_QUERY_FE_13(M, d, (i + 1), __VA_ARGS__)
#define YARL_QUERY_FE_15(M, d, i, x, ...) M(d, i, x) YARL_QUERY_FE_14(M, d, (i + 1), __VA_ARGS__)
#define YARL_QUERY_FE_16(M, d, i, x, ...) M(d, i, x) YARL_QUERY_FE_15(M, d, (i + 1), __VA_ARGS__)
