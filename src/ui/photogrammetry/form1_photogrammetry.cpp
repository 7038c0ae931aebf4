// The image set, the 3D solution, measuring, finding images and the batch tools, wired to the
// main window's menu.
#include "ui/shell/form1.h"

namespace quorv::shell {

// Binds the menu's command names to the Form1 methods that carry them out, so that a click reaches
// its handler. The names are plain strings, so the compiler does not check their spelling; a
// renamed command has to be changed here as well. Each handler is a member function of the same
// window and works on the shared session, which is how one command's result, such as a new
// solution, reaches the next.
void Form1::ConnectPhotogrammetryHandlers() {
  Connect("Add_images_to_set", &Form1::Add_images_to_set_Click);
  Connect("Add_Image_Center_to_XYZ", &Form1::Add_Image_Center_to_XYZ_Click);
  Connect("Remove_an_image", &Form1::Remove_an_image_Click);
  Connect("Clear_all", &Form1::Clear_all_Click);
  Connect("Clear_ima", &Form1::Clear_ima_Click);
  Connect("Reset_Point_Solution", &Form1::Reset_Point_Solution_Click);
  Connect("Set_3D_Sol_File", &Form1::Set_3D_Sol_File_Click);
  Connect("Set_3D_solution", &Form1::Set_3D_solution_Click);
  Connect("Set_3D_solution_to_a_new_plot_location", &Form1::Set_3D_solution_to_a_new_plot_location_Click);
  Connect("Set_3D_solution_To_Stereo_Sol", &Form1::Set_3D_solution_To_Stereo_Sol_Click);
  Connect("Single_Photo_intersection", &Form1::Single_Photo_intersection_Click);
  Connect("Point_Intersection", &Form1::Point_Intersection_Click);
  Connect("Save_measured_point", &Form1::Save_measured_point_Click);
  Connect("Get_angles", &Form1::Get_angles_Click);
  Connect("Cast_sun_ray", &Form1::Cast_sun_ray_Click);
  Connect("Save_XY_Distances", &Form1::Save_XY_Distances_Click);
  Connect("Find_Images_With_XYZ_Sol", &Form1::Find_Images_With_XYZ_Sol_Click);
  Connect("Find_And_Read_Terr_Images_in_Which", &Form1::Find_And_Read_Terr_Images_in_Which_Click);
  Connect("Compute_initial_apprx", &Form1::Compute_initial_apprx_Click);
  Connect("Compute_Points_From_Pairs", &Form1::Compute_Points_From_Pairs_Click);
}

}  // namespace quorv::shell
