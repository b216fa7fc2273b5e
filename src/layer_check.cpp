// layer_check.cpp - the program each layer's whole library is linked into with only the
// layers below it (src/CMakeLists.txt, dsoview_layer): it does nothing, and it links only
// when nothing in the layer calls a layer above.

int main() {
    return 0;
}
