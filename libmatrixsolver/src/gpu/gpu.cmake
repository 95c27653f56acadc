# The GPU back ends of the solver family. The host reference of the kernels and the host norms
# round every product and sum on its own, as the kernels do.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/gpuref.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zseqhostnorms.cpp PROPERTIES COMPILE_OPTIONS -ffp-contract=off)

# The CUDA kernels, their launch wrappers and the CUDA runtime's device list, built for compute
# capability 7.5 with its PTX; cudart is linked statically, cuBLAS is loaded at its first use
# and the driver library never linked (the program starts without either). The kernels are compiled without
# contraction, like the OpenCL set.
if(TETSOLVE_HAVE_CUDA)
  add_library(matrixsolver_cuda STATIC
    ${CMAKE_CURRENT_LIST_DIR}/cuda/eqsolvercudalaunch.cu
    ${CMAKE_CURRENT_LIST_DIR}/cuda/cudadevices.cpp)
  # The project's C++ options (sanitizers among them) are not nvcc's: the CUDA sources get
  # their own.
  set_property(TARGET matrixsolver_cuda PROPERTY COMPILE_OPTIONS "")
  target_compile_options(matrixsolver_cuda PRIVATE
    $<$<COMPILE_LANGUAGE:CUDA>:--fmad=false>
    $<$<COMPILE_LANGUAGE:CUDA>:-Xcompiler=-Wall,-Wextra>
    $<$<COMPILE_LANGUAGE:CUDA>:-Werror=all-warnings>
    $<$<COMPILE_LANGUAGE:CXX>:-Wall> $<$<COMPILE_LANGUAGE:CXX>:-Wextra>
    $<$<COMPILE_LANGUAGE:CXX>:-Werror>)
  target_include_directories(matrixsolver_cuda PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(matrixsolver_cuda PUBLIC CUDA::cudart_static ${CMAKE_DL_LIBS})
  target_compile_definitions(matrixsolver_cuda PRIVATE
    TETSOLVE_CUBLAS_DIR="${CUDAToolkit_LIBRARY_DIR}")
  # The CUDA solver classes are the library's own C++ over the wrappers.
  target_sources(matrixsolver PRIVATE ${CMAKE_CURRENT_LIST_DIR}/cuda/zseqsolvercuda.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cuda/zseqsolvercudabicgstab.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cuda/zseqsolvercudapcg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cuda/zseqamgcuda.cpp)
  target_link_libraries(matrixsolver PRIVATE matrixsolver_cuda)
  target_compile_definitions(matrixsolver PRIVATE TETSOLVE_HAVE_CUDA)
  if(TARGET matrixsolver_tests)
    target_compile_definitions(matrixsolver_tests PRIVATE TETSOLVE_HAVE_CUDA)
  endif()
endif()
