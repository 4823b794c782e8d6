/*
 * Fills a window with the picture scaled into the viewport's rectangle and black around it,
 * leaving the cairo context's state as it was.
 */
#include "present/Present.h"

#include <cstdint>

void PresentPicture(cairo_t* cr, const Surface& picture, const Viewport& viewport, int windowWidth,
                    int windowHeight) {
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // The bars: the window less the picture's rectangle.
  cairo_set_source_rgb(cr, 0, 0, 0);
  // The viewport lies inside both rectangles, so even-odd leaves it unpainted; an empty viewport
  // leaves the whole window black.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_rectangle(cr, 0, 0, windowWidth, windowHeight);
  if (!viewport.Empty()) cairo_rectangle(cr, viewport.x, viewport.y, viewport.width, viewport.height);
  cairo_fill(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);

  if (!viewport.Empty() && picture.Width() > 0 && picture.Height() > 0) {
    // Wraps the picture's pixels without copying, so they must stay valid until the drawing is
    // done.
    cairo_surface_t* image = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(picture.Data())),
        CAIRO_FORMAT_RGB24, picture.Width(), picture.Height(),
        picture.Width() * static_cast<int>(sizeof(std::uint32_t)));
    // Added before the scaling, so the rectangle stays in window units; the source is set after
    // it, so the image is stretched.
    cairo_rectangle(cr, viewport.x, viewport.y, viewport.width, viewport.height);
    cairo_translate(cr, viewport.x, viewport.y);
    cairo_scale(cr, static_cast<double>(viewport.width) / picture.Width(),
                static_cast<double>(viewport.height) / picture.Height());
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    cairo_pattern_set_filter(pattern, viewport.Sharp() ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    // Edge pixels repeat outward, so smooth scaling does not darken the rim.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_fill(cr);
    cairo_surface_destroy(image);
  }
  cairo_restore(cr);
}
