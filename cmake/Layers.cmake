# The layers, lowest first. Each may include the headers of those before it
# and of no other: a layer's library exports only its own include folder
# (src/<layer>/include/<layer>/), so an include that reaches up a layer, or
# across to another front end, fails to compile. The front ends share the
# last entry, joined with '+': they stand side by side on the shared dialog
# piece. tests/layers proves the order for every pair.
set(LUMIVEX_LAYER_LEVELS support bsp entities adjust render frontend cli+ui+win32+web)

# The library of a layer: lumivex_<layer>, but for the page's window.
function(lumivex_layer_library layer out)
  if(layer STREQUAL "web")
    set(${out} lumivex_web_dialog PARENT_SCOPE)
  else()
    set(${out} lumivex_${layer} PARENT_SCOPE)
  endif()
endfunction()

# Gives target the include folder of the layer in the current source folder.
function(lumivex_layer_headers target)
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
endfunction()
