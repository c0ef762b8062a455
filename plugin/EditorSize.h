#pragma once

/** The editor page's size as designed, and how far a user can scale it. The page takes the
    same figures from the editor, so they stand here only. */
namespace EditorSize
{
inline constexpr int designWidth = 600, designHeight = 480;
inline constexpr float minimumScale = 0.75f, maximumScale = 2.0f;
} // namespace EditorSize
