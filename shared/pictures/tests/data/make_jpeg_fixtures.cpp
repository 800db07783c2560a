// Writes the JPEG fixtures of the picture tests (run once, results committed):
//   g++ -o /tmp/make_jpeg_fixtures make_jpeg_fixtures.cpp -ljpeg && /tmp/make_jpeg_fixtures
// then truncated.jpg is the first half of pattern.jpg.
// rgb.jpg / progressive.jpg: 32 x 16, left half (200, 30, 40), right half (20, 180, 220)
// gray.jpg: 16 x 8, left half 60, right half 190
// cmyk.jpg: 8 x 8 Adobe CMYK (stored inverted) for (255, 128, 0)
// pattern.jpg: 64 x 64 gradients
#include <cstdio>
#include <vector>
#include <jpeglib.h>
static void write(const char* path, int w, int h, int comps, J_COLOR_SPACE in, J_COLOR_SPACE out,
                  const std::vector<unsigned char>& px, bool progressive, int quality) {
  jpeg_compress_struct c; jpeg_error_mgr e; c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  FILE* f = fopen(path, "wb"); jpeg_stdio_dest(&c, f);
  c.image_width = w; c.image_height = h; c.input_components = comps; c.in_color_space = in;
  jpeg_set_defaults(&c); jpeg_set_colorspace(&c, out); jpeg_set_quality(&c, quality, TRUE);
  for (int i = 0; i < c.num_components; ++i) { c.comp_info[i].h_samp_factor = 1; c.comp_info[i].v_samp_factor = 1; }
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = const_cast<unsigned char*>(&px[c.next_scanline * w * comps]);
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c); fclose(f); jpeg_destroy_compress(&c);
}
int main() {
  // 32x16: left half (200,30,40), right half (20,180,220)
  { std::vector<unsigned char> p; for (int y=0;y<16;++y) for (int x=0;x<32;++x) { if (x<16) {p.push_back(200);p.push_back(30);p.push_back(40);} else {p.push_back(20);p.push_back(180);p.push_back(220);} }
    write("rgb.jpg", 32, 16, 3, JCS_RGB, JCS_YCbCr, p, false, 95);
    write("progressive.jpg", 32, 16, 3, JCS_RGB, JCS_YCbCr, p, true, 95); }
  // 16x8 gray: left 8 columns 60, right 8 columns 190
  { std::vector<unsigned char> p; for (int y=0;y<8;++y) for (int x=0;x<16;++x) p.push_back(x<8?60:190);
    write("gray.jpg", 16, 8, 1, JCS_GRAYSCALE, JCS_GRAYSCALE, p, false, 95); }
  // 8x8 CMYK, Adobe (inverted) convention, for RGB (255,128,0)
  { std::vector<unsigned char> p; for (int i=0;i<64;++i) { p.push_back(255); p.push_back(128); p.push_back(0); p.push_back(255); }
    write("cmyk.jpg", 8, 8, 4, JCS_CMYK, JCS_CMYK, p, false, 95); }
  // 64x64 pattern for truncation
  { std::vector<unsigned char> p; for (int y=0;y<64;++y) for (int x=0;x<64;++x) { p.push_back(x*4); p.push_back(y*4); p.push_back((x*y)&255);} 
    write("pattern.jpg", 64, 64, 3, JCS_RGB, JCS_YCbCr, p, false, 90); }
}
