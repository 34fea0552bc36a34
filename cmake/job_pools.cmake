# How many compiles and links run at once, from the memory that is free when the build folder is
# configured. A build holds the sum of what its running steps hold, and ninja starts a step on
# every core: 64 cores compiling, or a handful of large test programs linking at once, outgrow
# 24 GiB, and the kernel's out-of-memory killer then ends a step halfway through the build.
# Every compile goes through the compile pool and every link through the link pool, and ninja
# starts a step only while its pool has a free slot. Links may take a quarter of the free memory,
# compiles the rest, so the two pools full together still fit; a machine with more memory per
# core than the budgets below is not held back at all.
#
# The budgets come from the peak resident memory of every compile and link of seven cold builds
# with CI's settings, watched through /proc. A budget is what a step holds on average in the
# heaviest build, with room: the steps that run together are a mix, and the few largest (a
# handful of unity batches up to 3.3 GiB) are covered by the quarter kept for links, which seldom
# run while those compile.
# - compiles at -O2 with line tables, one file or a unity batch of 64: 0.3 to 0.85 GiB on average
#   in each build, nine in ten under 1.15 GiB;
# - links with lld and line tables: the largest test program 0.65 GiB, nine in ten under 0.3 GiB;
#   with the default linker and full debug information a test program's link held 2.3 GiB;
# - the sanitizer build's budgets are half as large again, for its instrumented code.
set(vorn_compile_budget_mib 1280)
set(vorn_link_budget_mib 512)
if(NOT VORN_LLD OR NOT VORN_LINE_TABLES)
  set(vorn_link_budget_mib 2560)
endif()
if(VORN_SANITIZE)
  math(EXPR vorn_compile_budget_mib "${vorn_compile_budget_mib} * 3 / 2")
  math(EXPR vorn_link_budget_mib "${vorn_link_budget_mib} * 3 / 2")
endif()

cmake_host_system_information(RESULT vorn_free_mib QUERY AVAILABLE_PHYSICAL_MEMORY)
math(EXPR vorn_link_jobs "${vorn_free_mib} / 4 / ${vorn_link_budget_mib}")
if(vorn_link_jobs LESS 1)
  set(vorn_link_jobs 1)
endif()
math(EXPR vorn_compile_jobs "(${vorn_free_mib} - ${vorn_link_jobs} * ${vorn_link_budget_mib}) / ${vorn_compile_budget_mib}")
if(vorn_compile_jobs LESS 1)
  set(vorn_compile_jobs 1)
endif()
set_property(GLOBAL PROPERTY JOB_POOLS vorn_compile=${vorn_compile_jobs} vorn_link=${vorn_link_jobs})
set(CMAKE_JOB_POOL_COMPILE vorn_compile)
set(CMAKE_JOB_POOL_LINK vorn_link)
# Precompiled headers are compiles too (CMake puts them in the compile pool).
message(STATUS "vorn: ${vorn_free_mib} MiB free: compile jobs at most ${vorn_compile_jobs} at once, link jobs ${vorn_link_jobs}")
